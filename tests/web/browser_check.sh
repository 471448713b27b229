#!/usr/bin/env bash
# The reader in headless Chromium: builds the web preset, publishes the demo magazine with
# `mrz site`, and runs browser_test.mjs against it. Exit 77 (skipped) only when emscripten,
# Node or Chromium is not installed, and never with MARZIPLEX_REQUIRE_WEB=1 (as CI runs it).
# Usage: browser_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
. "$(dirname "$0")/web_preset.sh"
require_web_tools "browser check" em++ node "${CHROMIUM:-/usr/bin/chromium}"
out=$build_dir/web-test
build_web_preset "$source_dir" "$build_dir" "$out"
"$build_dir/tools/mrz/mrz" site "$build_dir/demo" -o "$out/site" \
  --reader "$source_dir/build/web/reader/src/host/web"
node --experimental-websocket "$source_dir/tests/web/browser_test.mjs" --site "$out/site" \
  --marziplex "$build_dir/src/host/marziplex" --work "$out/work"
