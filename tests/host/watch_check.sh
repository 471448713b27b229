#!/usr/bin/env bash
# The author's live preview in the SDL window on a private Xvfb: `mrz preview MANIFEST` (the
# reader's `--watch MANIFEST`) opens the packed issue; after the article text is saved (renamed over, as editors save) the
# reopened reader shows the same article with the new text, exactly as a fresh headless run of
# the edited issue pictures it; a manifest saved broken puts the pack's message on the text
# screen and the terminal, and saving it mended brings the article back; the close button ends
# the preview with status 0 and the scratch magazine is gone.
# Skips (77) when Xvfb or xdotool is missing or there is no magazine.
#
#   watch_check.sh MARZIPLEX MRZ X11_CLOSE_WINDOW MAGAZINE-FOLDER
set -uo pipefail
reader_bin=$1
mrz_bin=$2
close_bin=$3
magazine=$4

. "$(dirname "$0")/x11_session.sh"
x11_require "$magazine"
# The reader's tracing of each frame would bury what it said.
shown_stderr() { grep -v 'frame drawn' "$work/stderr" 2>/dev/null; }
count_of() { grep -c -- "$1" "$work/stderr" 2>/dev/null || true; }
at_least() { [ "$(count_of "$1")" -ge "$2" ]; }
# shot NAME: the window's picture through the reader's own chord, moved to NAME.
shot() {
  local before
  before=$(ls "$work/shots" | wc -l)
  xdotool key --window "$window" ctrl+shift+s
  wait_for test "$(ls "$work/shots" | wc -l)" -gt "$before" || fail "no picture for $1"
  mv "$work/shots/$(ls -t "$work/shots" | head -n 1)" "$work/$1"
}

start_xvfb 1280x1024

# The author's folder: a manifest, one text, the font and the title picture beside them.
mkdir -p "$work/mag" "$work/shots" "$work/tmp"
cp "$magazine/FONT.DAT" "$magazine"/[Mm][Aa][Rr][Zz][Ii][Pp][Ll][Ee].[Pp][Cc][Xx] "$work/mag"/
cat >"$work/mag/issue.toml" <<'TOML'
left = 40
top = 150
[[article]]
title = "Draft"
file = "draft.txt"
[[menu]]
entries = [ { text = "The draft", article = 0 } ]
TOML
cp "$work/mag/issue.toml" "$work/good.toml"
echo "The first words of the draft." >"$work/mag/draft.txt"

# The edited issue as a fresh headless reader pictures its article.
mkdir -p "$work/expected"
cp "$work/mag"/*.[Pp][Cc][Xx] "$work/mag/FONT.DAT" "$work/expected"/
echo "Other words, saved while the reader was open." >"$work/edited.txt"
cp "$work/mag/issue.toml" "$work/expected/issue.toml"
cp "$work/edited.txt" "$work/expected/draft.txt"
"$mrz_bin" pack "$work/expected/issue.toml" -o "$work/expected/ISSUE001.MRZ" >/dev/null ||
  fail "mrz pack of the edited issue"
"$reader_bin" -C "$work/expected" --headless --keys "Enter Enter Enter shot:$work/want.png" \
  >/dev/null 2>&1 || fail "the headless picture of the edited issue"

# Through the toolkit's verb, which hands over to the reader's --watch.
cd "$work/shots" || fail "no shots folder"
TMPDIR="$work/tmp" MARZIPLEX_TRACE_PRESENTS=1 "$mrz_bin" preview "$work/mag/issue.toml" \
  </dev/null >"$work/stdout" 2>"$work/stderr" &
reader_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Marziplex$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window titled Marziplex appeared"
[ "$(ls "$work/tmp" | wc -l)" -eq 1 ] || fail "no scratch magazine in TMPDIR"
for key in Return Return Return; do  # the first-start prompt, the issue, the article
  xdotool key --window "$window" "$key"
  sleep 0.5
done
shot before.png
cmp -s "$work/before.png" "$work/want.png" && fail "the article showed the edited text already"

cp "$work/edited.txt" "$work/mag/draft.new" && mv "$work/mag/draft.new" "$work/mag/draft.txt"
wait_for at_least 'watch: screen reopened' 2 || fail "the reader was not reopened after the save"
shot after.png
cmp -s "$work/after.png" "$work/want.png" ||
  fail "the reopened article is not the edited issue's (after.png, want.png)"

echo 'menu = [' >>"$work/mag/issue.toml"
wait_for grep -q 'failed' "$work/stdout" || fail "the broken manifest's pack was not reported"
grep -q 'issue.toml' "$work/stdout" || fail "the report does not name the manifest"
shot broken.png
cmp -s "$work/broken.png" "$work/want.png" && fail "the text screen did not show the failure"
cp "$work/good.toml" "$work/mag/issue.toml"
wait_for at_least 'watch: screen reopened' 3 || fail "the mended manifest did not reopen it"
shot mended.png
cmp -s "$work/mended.png" "$work/want.png" || fail "the mended issue is not the article again"

"$close_bin" "$window" || fail "could not send the close request"
wait "$reader_pid"
status=$?
reader_pid=""
[ "$status" -eq 0 ] || fail "the close button ended the preview with status $status"
[ -z "$(ls "$work/tmp")" ] || fail "the scratch magazine was left in TMPDIR"
echo "the preview follows saves of the text and the manifest"
