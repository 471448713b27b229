#!/usr/bin/env bash
# Twenty headless readers started at once on one magazine folder while one of them rescans
# (F12, again and again): each reads MRZ.IDX at its start while the rescanner replaces it, and
# the folder must end with a valid index (999 flags naming exactly the issues present), no
# temporary index left behind, and every reader ended in order (status 0).
#
#   concurrent_readers.sh MARZIPLEX MAGAZINE-FOLDER [ROUNDS]
set -uo pipefail
reader=$1
magazine=$2
rounds=${3:-3}
[ -f "$magazine/FONT.DAT" ] || { echo "skipped: no magazine in $magazine"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/magazine"
mkdir "$folder"
cp "$magazine"/*.MRZ "$magazine"/FONT.DAT "$magazine"/*.pcx "$magazine"/*.PCX "$folder"/

# The index the folder's issues call for: flag n - 1 set for each ISSUEnnn.MRZ.
expected="$work/expected.idx"
for n in $(seq 999); do
  if [ -f "$folder/$(printf 'ISSUE%03d.MRZ' "$n")" ]; then printf '\001'; else printf '\000'; fi
done >"$expected"
cp "$expected" "$folder/MRZ.IDX"

rescans=$(printf 'F12 %.0s' $(seq 60))
failed=0
for round in $(seq "$rounds"); do
  pids=()
  "$reader" -C "$folder" --headless --keys "$rescans Enter Esc" </dev/null \
    >"$work/out.rescan.$round" 2>&1 &
  pids+=($!)
  for i in $(seq 19); do
    # The others read the index as they start, open an issue and an article, and leave.
    "$reader" -C "$folder" --headless --keys "Down Enter Enter Down Esc Esc F12" </dev/null \
      >"$work/out.$i.$round" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    if ! wait "$pid"; then
      failed=1
      echo "FAILED: a reader of round $round ended with status $?"
    fi
  done
  if ! cmp -s "$expected" "$folder/MRZ.IDX"; then
    echo "FAILED: MRZ.IDX after round $round is not the index of the folder's issues"
    failed=1
  fi
  leftovers=$(find "$folder" -name '*.TMP' | wc -l)
  if [ "$leftovers" -ne 0 ]; then
    echo "FAILED: $leftovers temporary index files left after round $round"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  grep -h -i "error\|marziplex:" "$work"/out.* | sort | uniq -c | head -20
  exit 1
fi
echo "$rounds rounds of 20 readers (one rescanning 60 times): MRZ.IDX valid, no temporary files"
