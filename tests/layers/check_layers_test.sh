#!/usr/bin/env bash
# The layer check itself: on a small tree of its own it passes what keeps to the rule and
# fails each kind of break, one file at a time.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# FILE|LINE|whether the check must pass
cases=(
  'src/gfx/bitmap.cpp|#include "sys/huge_memory.h"|pass'
  'src/gfx/bitmap.cpp|#include <sys/stat.h>|pass'
  'src/app/screens.cpp|#include "gfx/bitmap.h"|pass'
  'src/host/sdl_host.cpp|#include <SDL.h>|pass'
  'src/host/web/web_host.cpp|#include "app/magazine.h"|pass'
  'tools/mrz/issue/verb_info.cpp|#include "app/issue_file.h"|pass'
  'src/platform/dos.cpp|#include "sys/file_services.h"|fail'
  'src/sys/keyboard.cpp|#include "gfx/font.h"|fail'
  'src/gfx/font.cpp|  #  include "app/furniture.h"|fail'
  'src/app/magazine.h|#include "host/reader.h"|fail'
  'src/app/magazine.cpp|#include <SDL2/SDL.h>|fail'
  'src/gfx/vesa_screen.cpp|#include "SDL.h"|fail'
  'tools/mrz/main.cpp|#include "host/frame_image.h"|fail'
  'tools/mrz/main.cpp|#include <SDL.h>|fail'
  'src/host/reader.cpp|#include "tools/mrz/common/verb.h"|fail'
  'src/gfx/bitmap.cpp|#include "../app/wave.h"|fail'
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")" "$tree/src" "$tree/tools"
  printf '// a file\n%s\n' "$line" >"$tree/$file"
  if "$check" "$tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "check_layers_test: $file with '$line': expected $expected, got $got" >&2
    failures=1
  fi
done
exit $failures
