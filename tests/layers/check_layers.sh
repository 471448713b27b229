#!/usr/bin/env bash
# The layer rule, checked on every source file: a folder includes only its own layer and the
# ones below it (platform <- sys <- gfx <- app <- host), SDL only in src/host, and the
# toolkit (tools/) reuses platform, sys, gfx and app but never host. Only the project's own
# quoted includes ("gfx/bitmap.h") name a layer; <sys/stat.h> is the system's.
# Usage: check_layers.sh [SOURCE_DIR]. Prints every include that breaks the rule.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

# The height of each layer; a file may include what stands no higher than itself. The toolkit
# stands beside host, not under it: each is included only by itself.
declare -A height=([platform]=0 [sys]=1 [gfx]=2 [app]=3 [tools]=4 [host]=4)
layer_of() {
  case "$1" in
    src/platform/*) echo platform ;;
    src/sys/*) echo sys ;;
    src/gfx/*) echo gfx ;;
    src/app/*) echo app ;;
    src/host/*) echo host ;;
    tools/*) echo tools ;;
    *) echo "" ;;
  esac
}

broken=0
report() {
  echo "$1: $2" >&2
  broken=1
}

while IFS= read -r -d '' file; do
  layer=$(layer_of "$file")
  [ -n "$layer" ] || continue
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*[\<\"](SDL2?/|SDL[_.a-z]*\.h) ]] &&
       [ "$layer" != host ]; then
      report "$file:$number" "SDL is for src/host only: $text"
    fi
    [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]] || continue
    target=${BASH_REMATCH[1]}
    if [[ $target == *..* ]]; then
      report "$file:$number" "an include that climbs out of its folder: $text"
      continue
    fi
    included=${target%%/*}
    [ "$included" != "$target" ] || continue  # a header beside the file
    [ -n "${height[$included]+set}" ] || continue  # not one of ours
    if [ "$included" = tools ] && [ "$layer" != tools ]; then
      report "$file:$number" "only the toolkit includes the toolkit: $text"
    elif [ "$included" = host ] && [ "$layer" != host ]; then
      report "$file:$number" "a host header outside src/host: $text"
    elif [ "${height[$included]}" -gt "${height[$layer]}" ]; then
      report "$file:$number" "$layer includes $included, a layer above it: $text"
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find src tools -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \) -print0)

if [ "$broken" -ne 0 ]; then
  echo "check_layers: includes above break the layer rule (see docs/HACKING.md)" >&2
  exit 1
fi
echo "check_layers: every include keeps to the layer rule"
