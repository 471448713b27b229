#!/usr/bin/env bash
# `cmake --install` into a scratch prefix, then what a person would see of it: the programs,
# the demo magazine, the manual pages (compressed; groff finds nothing to warn about, man
# renders them, both carry the programs' version), the guides, the desktop entry
# (desktop-file-validate accepts it), its AppStream metainfo (appstreamcli accepts it) and its
# icons, `marziplex --demo` making the user's copy of the demo, and the hint after a start in
# a folder without issues. Skips (77) when groff, man, desktop-file-validate or appstreamcli is
# missing.
#
#   install_check.sh BUILD-DIR
set -uo pipefail
build=$1
for tool in groff man desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"

for file in bin/marziplex bin/mrz share/marziplex/demo/FONT.DAT share/marziplex/demo/marziple.pcx \
  share/marziplex/demo/CREDITS.PCX share/man/man6/marziplex.6.gz share/man/man1/mrz.1.gz \
  share/doc/marziplex/MANIFEST.md share/doc/marziplex/README.md share/doc/marziplex/copyright \
  share/doc/marziplex/changelog.gz share/applications/marziplex.desktop; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ -x "$prefix/bin/marziplex" ] && [ -x "$prefix/bin/mrz" ] || fail "the programs are not executable"
issues=$(ls "$prefix/share/marziplex/demo" | grep -c '^ISSUE[0-9][0-9][0-9]\.MRZ$')
[ "$issues" -ge 4 ] || fail "the demo magazine has $issues issues"
[ -z "$(ls "$prefix/share/marziplex/demo" | grep -v -e '^ISSUE' -e FONT.DAT -e '\.[Pp][Cc][Xx]$')" ] ||
  fail "the demo folder holds more than the magazine: $(ls "$prefix/share/marziplex/demo")"

version=$("$prefix/bin/marziplex" --version | awk '{print $2}')
[ "$("$prefix/bin/mrz" --version)" = "mrz $version" ] || fail "mrz --version is not $version"
for page in man6/marziplex.6.gz man1/mrz.1.gz; do
  zcat "$prefix/share/man/$page" >"$work/page"
  groff -Tutf8 -mandoc -ww "$work/page" >/dev/null 2>"$work/groff.err" ||
    fail "groff could not render $page"
  [ -s "$work/groff.err" ] && fail "groff warns about $page: $(cat "$work/groff.err")"
  MANWIDTH=80 man -l "$prefix/share/man/$page" 2>/dev/null | grep -q '^NAME' ||
    fail "man -l shows no NAME section for $page"
  grep -q "^\.TH .*\"Marziplex $version\"" "$work/page" || fail "$page is not of version $version"
done

metainfo=$prefix/share/metainfo/invalid.users.marziplex.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli refuses the metainfo: $(cat "$work/appstream.log")"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's newest release is not $version"

desktop=$prefix/share/applications/marziplex.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
grep -qx 'Exec=marziplex --demo %f' "$desktop" || fail "the desktop entry does not run marziplex --demo %f"
grep -qx 'MimeType=application/x-marziplex-issue;' "$desktop" || fail "the desktop entry names no issue type"
# The issue type is found by its name and by its signature, as a file manager would find it.
mime=$prefix/share/mime
[ -f "$mime/packages/marziplex.xml" ] || fail "no shared-mime-info type for issue datafiles"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$mime" >/dev/null 2>&1 || fail "update-mime-database refuses the issue type"
  grep -q 'application/x-marziplex-issue:issue???.mrz' "$mime/globs2" ||
    fail "the issue type is not matched by its name"
  grep -aq MARZIPLEX "$mime/magic" || fail "the issue type is not matched by its signature"
fi
grep -qx 'Icon=marziplex' "$desktop" || fail "the desktop entry names no icon"
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/marziplex.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  width=$(od -An -tu1 -j16 -N4 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  [ "$width" -eq "$size" ] || fail "the ${size}x${size} icon is $width pixels wide"
done

# The installed reader finds its demo beside itself and reads it through the user's copy.
mkdir -p "$work/home" "$work/elsewhere"
cd "$work/elsewhere" || fail "no scratch folder"
env -u XDG_DATA_HOME HOME="$work/home" "$prefix/bin/marziplex" --demo --headless --keys "Enter Esc" \
  >"$work/demo.out" 2>&1 || fail "marziplex --demo ended with status $?: $(cat "$work/demo.out")"
copy=$work/home/.local/share/marziplex/demo
[ -f "$copy/ISSUE001.MRZ" ] && [ -f "$copy/FONT.DAT" ] || fail "no copy of the demo in $copy"
[ -f "$copy/MRZ.IDX" ] || fail "the reader wrote no MRZ.IDX beside the copied issues"

# A start in a folder without issues: the code-8 message, then where the magazines are.
env HOME="$work/home" "$prefix/bin/marziplex" --headless --keys Enter >"$work/empty.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "status $status in a folder without issues"
grep -A1 '^No Issues detected.  Please download from ' "$work/empty.out" | tail -n 1 |
  grep -q 'marziplex --demo.*marziplex -C FOLDER' ||
  fail "no hint after the code-8 message: $(cat "$work/empty.out")"
echo "installed: programs, demo, manual pages, desktop entry and icons; --demo made its copy"
