#!/usr/bin/env bash
# Extract and render throughput over a magazine of many issues, at one job and at every core:
# the median of a few runs of each, in issues a second. Compare two builds of mrz by giving both.
# Usage: bench/export_throughput.sh DEMO_FOLDER ISSUES MRZ [MRZ ...]
set -euo pipefail
demo=$1
count=$2
shift 2
runs=${RUNS:-3}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/magazine"
issues=("$demo"/ISSUE*.MRZ)
for i in $(seq 1 "$count"); do
  cp "${issues[$(((i - 1) % ${#issues[@]}))]}" "$work/magazine/$(printf 'ISSUE%03d.MRZ' "$i")"
done
cp "$demo/FONT.DAT" "$demo/marziple.pcx" "$work/magazine/"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for mrz in "$@"; do
  for task in "extract --format text" "extract --format epub" "render"; do
    for jobs in 1 "$cores"; do
      times=()
      for _ in $(seq 1 "$runs"); do
        rm -rf "$work/out"
        start=$(date +%s.%N)
        # shellcheck disable=SC2086
        "$mrz" $task --all "$work/magazine" -o "$work/out" --jobs "$jobs" >/dev/null 2>&1
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
      done
      seconds=$(printf '%s\n' "${times[@]}" | median)
      printf '%s  %-22s --jobs %-3s %7.2f s  %7.1f issues/s\n' "$mrz" "$task" "$jobs" \
        "$seconds" "$(echo "$count / $seconds" | bc -l)"
    done
  done
done
