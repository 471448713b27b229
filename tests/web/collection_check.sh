#!/usr/bin/env bash
# The collection site in headless Chromium: builds the web preset, makes a small collection
# from the demo magazine (three magazines, one of them zipped, one whose first article holds a
# word no other has), publishes it with `mrz site --collection`, and runs collection_test.mjs
# against it. Exit 77 (skipped) only when emscripten, Node, zip or Chromium is not installed,
# and never with MARZIPLEX_REQUIRE_WEB=1 (as CI runs it).
# Usage: collection_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
. "$(dirname "$0")/web_preset.sh"
require_web_tools "collection check" em++ node zip "${CHROMIUM:-/usr/bin/chromium}"
mrz=$build_dir/tools/mrz/mrz
out=$build_dir/collection-test
build_web_preset "$source_dir" "$build_dir" "$out"

# A magazine made from the demo's files, with its metadata.
magazine() {
  local folder=$1 title=$2 date=$3 last=$4
  mkdir -p "$folder"
  cp "$build_dir"/demo/ISSUE*.MRZ "$build_dir"/demo/FONT.DAT "$build_dir"/demo/marziple.pcx \
    "$build_dir"/demo/CREDITS.PCX "$folder"/
  "$mrz" meta "$folder" --title "$title" --language en --date "$date" \
    --rights "Shared for the test" --description "$title, made from the demo" \
    --issue 1 --issue-date "$date" >/dev/null
  "$mrz" meta "$folder" --issue 7 --issue-date "$last" >/dev/null
}
collection=$out/collection
magazine "$collection/Alpha Monthly" "Alpha Monthly" 1995-03 1996-01
magazine "$collection/beta" "Beta Bulletin" 1993-01 1999-12
# Beta's welcome article opens with a word found nowhere else in the collection.
cp -r demo/issue001 "$out/beta-issue001"
{ echo "Quokkaquest is this article's own word."; echo; cat demo/issue001/welcome.txt; } \
  >"$out/beta-issue001/welcome.txt"
"$mrz" pack "$out/beta-issue001/issue.toml" -o "$collection/beta/ISSUE001.MRZ" >/dev/null
magazine "$out/gamma/Gamma" "Gamma Gazette" 1994-07-01 1994-12-01
(cd "$out/gamma" && zip -q -r "$collection/gamma-gazette.zip" Gamma)

"$mrz" site --collection "$collection" -o "$out/site" --url https://collection.invalid/ \
  --title "The test collection" --reader "$source_dir/build/web/reader/src/host/web"
node --experimental-websocket "$source_dir/tests/web/collection_test.mjs" --site "$out/site" \
  --collection "$collection" --marziplex "$build_dir/src/host/marziplex" --work "$out/work"
