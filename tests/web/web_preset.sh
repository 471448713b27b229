# Sourced by the browser checks: the tools they need, and the web preset built for them.

# Exits 77 (skipped) when one of the tools is not installed, and 1 with MARZIPLEX_REQUIRE_WEB=1
# (as CI runs the checks). Usage: require_web_tools CHECK-NAME TOOL...
require_web_tools() {
  local check=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$check: $tool is not installed (scripts/install-deps installs it)"
      [ "${MARZIPLEX_REQUIRE_WEB:-0}" = 1 ] && exit 1
      exit 77
    fi
  done
}

# Builds the web preset from SOURCE_DIR with the native text-font maker of BUILD_DIR, its logs
# in a fresh OUT, and leaves the shell in SOURCE_DIR. Usage: build_web_preset SOURCE BUILD OUT
build_web_preset() {
  local source_dir=$1 build_dir=$2 out=$3
  rm -rf "$out"
  mkdir -p "$out"
  cd "$source_dir"
  cmake --preset web -DMARZIPLEX_MAKE_TEXT_FONT="$build_dir/tools/text_font/make_text_font" \
    >"$out/configure.log" || { cat "$out/configure.log"; exit 1; }
  cmake --build --preset web >"$out/build.log" || { cat "$out/build.log"; exit 1; }
}
