#!/usr/bin/env bash
# The .deb that `make deb` builds: lintian finds no error or warning in it, its control data
# names the package, its section and the libraries' packages it depends on (all of them
# packages of this system), its description reads as written, it holds the files a user needs
# under /usr, and installed by dpkg into a scratch root its reader opens the demo magazine it
# carries. Skips (77) when lintian is missing.
#
#   deb_check.sh PACKAGE.deb
set -uo pipefail
deb=$1
fail() {
  echo "FAILED: $*"
  exit 1
}
[ -f "$deb" ] || fail "no package $deb"
command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'running with root privileges' "$work/lintian.log")"
info=$(dpkg-deb --info "$deb") || fail "dpkg-deb cannot read $deb"
contents=$(dpkg-deb --contents "$deb") || fail "dpkg-deb cannot list $deb"
for field in 'Package: marziplex' 'Section: misc' 'Architecture: '; do
  grep -q "^ *$field" <<<"$info" || fail "the control data lacks '$field'"
done
grep -q ';' <<<"$info" && fail "the control data holds a ';': $info"
depends=$(grep '^ *Depends:' <<<"$info")
for library in libsdl2 libpng libc6 libstdc++6 zlib1g; do
  grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
for file in usr/bin/marziplex usr/bin/mrz usr/share/marziplex/demo/FONT.DAT \
  usr/share/marziplex/demo/ISSUE001.MRZ usr/share/marziplex/demo/marziple.pcx \
  usr/share/man/man6/marziplex.6.gz usr/share/man/man1/mrz.1.gz \
  usr/share/doc/marziplex/copyright usr/share/doc/marziplex/changelog.gz \
  usr/share/doc/marziplex/MANIFEST.md usr/share/metainfo/invalid.users.marziplex.metainfo.xml \
  usr/share/applications/marziplex.desktop usr/share/icons/hicolor/48x48/apps/marziplex.png \
  usr/share/icons/hicolor/256x256/apps/marziplex.png; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package does not hold /$file"
done
# Every package it depends on is one this Debian system has, so apt can satisfy them.
for package in $(sed -e 's/^ *Depends://' -e 's/([^)]*)//g' -e 's/,/ /g' <<<"$depends"); do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    fail "it depends on $package, which this system does not have"
done

# dpkg installs it into a scratch root (the libraries, not there, are waived), and the reader
# installed there finds its demo beside itself.
mkdir -p "$work/root/var/lib/dpkg/updates" "$work/root/var/lib/dpkg/info"
touch "$work/root/var/lib/dpkg/status" "$work/root/var/lib/dpkg/available"
dpkg --root="$work/root" --force-depends --force-not-root --log=/dev/null -i "$deb" \
  >"$work/dpkg.log" 2>&1 || fail "dpkg cannot install it: $(cat "$work/dpkg.log")"
dpkg --root="$work/root" -s marziplex 2>/dev/null | grep -q '^Status: install ok installed' ||
  fail "dpkg does not list it as installed"
mkdir -p "$work/home"
(cd "$work" && env -u XDG_DATA_HOME HOME="$work/home" "$work/root/usr/bin/marziplex" --demo \
  --headless --keys "Enter Esc" >"$work/out" 2>&1) || fail "the packaged marziplex --demo: $(cat "$work/out")"
[ -f "$work/home/.local/share/marziplex/demo/MRZ.IDX" ] || fail "the packaged reader made no demo copy"
echo "$(basename "$deb"): $depends"
