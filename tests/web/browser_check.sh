#!/usr/bin/env bash
# The reader in headless Chromium: builds the web preset, publishes the demo magazine with
# `mrz site`, and runs browser_test.mjs against it. Exit 77 (skipped) only when emscripten,
# Node or Chromium is not installed, and never with MARZIPLEX_REQUIRE_WEB=1 (as CI runs it).
# Usage: browser_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
for tool in em++ node "${CHROMIUM:-/usr/bin/chromium}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "browser check: $tool is not installed (scripts/install-deps installs it)"
    [ "${MARZIPLEX_REQUIRE_WEB:-0}" = 1 ] && exit 1
    exit 77
  fi
done
out=$build_dir/web-test
rm -rf "$out"
mkdir -p "$out"
cd "$source_dir"
cmake --preset web -DMARZIPLEX_MAKE_TEXT_FONT="$build_dir/tools/text_font/make_text_font" \
  >"$out/configure.log" || { cat "$out/configure.log"; exit 1; }
cmake --build --preset web >"$out/build.log" || { cat "$out/build.log"; exit 1; }
"$build_dir/tools/mrz/mrz" site "$build_dir/demo" -o "$out/site" \
  --reader "$source_dir/build/web/reader/src/host/web"
node --experimental-websocket "$source_dir/tests/web/browser_test.mjs" --site "$out/site" \
  --marziplex "$build_dir/src/host/marziplex" --work "$out/work"
