#!/usr/bin/env bash
# The .deb of this build, made by CPack in a scratch folder, held to what `make deb` checks
# (deb_check.sh: lintian, the control data, the files, an install by dpkg).
# Skips (77) when lintian or dpkg-deb is missing.
#
#   package_check.sh BUILD-DIR
set -uo pipefail
build=$1
for tool in lintian dpkg-deb cpack; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { echo "FAILED: cpack: $(cat "$work/cpack.log")"; exit 1; }
"$(dirname "$0")/deb_check.sh" "$work"/marziplex_*.deb
