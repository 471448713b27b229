#!/usr/bin/env bash
# mrz site: what it publishes (the magazine's files, an index as the reader's first start makes
# it, a listing with true sizes, the reader beside them), and what it refuses without leaving
# anything behind.
# Usage: mrz_site_check.sh MRZ MARZIPLEX DEMO_DIR
set -euo pipefail
mrz=$1
marziplex=$2
demo=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A stand-in for the built web reader: mrz site only copies it.
reader=$work/reader
mkdir -p "$reader"
for name in index.html reader.css reader.js marziplex.js marziplex.wasm; do
  echo "$name" >"$reader/$name"
done
magazine=$work/magazine
mkdir -p "$magazine"
cp "$demo"/FONT.DAT "$demo"/marziple.pcx "$demo"/ISSUE001.MRZ "$demo"/ISSUE002.MRZ "$magazine"/
echo "not a DOS name" >"$magazine/notes.text"
ln -s /etc/hostname "$magazine/LINKED.TXT"

# Published: the magazine's own files, the reader's files, an index and a listing.
"$mrz" site "$magazine" -o "$work/site" --reader "$reader" >/dev/null
for name in FONT.DAT marziple.pcx ISSUE001.MRZ ISSUE002.MRZ MRZ.IDX magazine.json; do
  [ -f "$work/site/magazine/$name" ] || fail "$name was not published"
done
for name in notes.text LINKED.TXT; do
  [ ! -e "$work/site/magazine/$name" ] || fail "$name was published"
done
cmp -s "$reader/marziplex.wasm" "$work/site/marziplex.wasm" || fail "the reader was not copied"
for name in FONT.DAT ISSUE001.MRZ ISSUE002.MRZ MRZ.IDX; do
  size=$(stat -c %s "$work/site/magazine/$name")
  grep -q "{\"name\": \"$name\", \"size\": $size}" "$work/site/magazine/magazine.json" ||
    fail "magazine.json does not list $name with $size bytes"
done

# The index is the one the reader itself writes on its first start.
cp -r "$magazine" "$work/first-start"
"$marziplex" --headless -C "$work/first-start" --keys "space" >/dev/null
cmp "$work/first-start/MRZ.IDX" "$work/site/magazine/MRZ.IDX" ||
  fail "the published index differs from the reader's own"

# Publishing again replaces the earlier site.
rm "$magazine/ISSUE002.MRZ"
"$mrz" site "$magazine" -o "$work/site" --reader "$reader" >/dev/null
[ ! -e "$work/site/magazine/ISSUE002.MRZ" ] || fail "the earlier site was not replaced"

# Refusals: each names the problem, fails, and leaves nothing behind.
expect_refusal() {
  local pattern=$1 output=$2
  shift 2
  if "$mrz" site "$@" -o "$output" >"$work/out" 2>&1; then fail "accepted: $*"; fi
  grep -q "$pattern" "$work/out" || fail "no '$pattern' in: $(cat "$work/out")"
  if ls -A "$(dirname "$output")" | grep -q '^\.'; then fail "a staged folder was left"; fi
}
expect_refusal "not built" "$work/none" "$magazine" --reader "$work/nowhere"
[ ! -e "$work/none" ] || fail "an output was made without a reader"
mkdir "$work/empty"
cp "$demo/FONT.DAT" "$work/empty/"
expect_refusal "no issues" "$work/none" "$work/empty" --reader "$reader"
[ ! -e "$work/none" ] || fail "an output was made for a folder without issues"
mkdir "$work/precious"
echo keep >"$work/precious/file"
expect_refusal "not a folder made by mrz site" "$work/precious" "$magazine" --reader "$reader"
[ "$(cat "$work/precious/file")" = keep ] || fail "a folder mrz site did not make was changed"
echo "mrz site check: all passed"
