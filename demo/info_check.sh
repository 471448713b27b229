#!/usr/bin/env bash
# Every issue of the demo magazine reads back through `mrz info` without a warning, except the
# one entry of a kind the reader does not know, which issue 3 holds on purpose to show the
# reader's message for it. The magazine keeps at least four issues with a gap in their numbers.
#
#   info_check.sh MRZ DEMO-FOLDER
set -uo pipefail
mrz=$1
demo=$2
expected='ISSUE003.MRZ: warning: menu 0, entry 4 (body offset 59, file offset 171): has kind 3,'

shopt -s nullglob
issues=("$demo"/ISSUE*.MRZ)
[ "${#issues[@]}" -ge 4 ] || { echo "FAILED: ${#issues[@]} demo issues, expected at least 4"; exit 1; }

findings=""
previous=0
gap=no
for issue in "${issues[@]}"; do
  name=$(basename "$issue")
  number=$((10#${name:5:3}))
  [ "$number" -gt $((previous + 1)) ] && [ "$previous" -gt 0 ] && gap=yes
  previous=$number
  report=$("$mrz" info "$issue") || { echo "FAILED: mrz info cannot read $name"; exit 1; }
  while IFS= read -r line; do
    findings+="$name: $line"$'\n'
  done < <(grep -E '^(warning|error):' <<<"$report")
done
[ "$gap" = yes ] || { echo "FAILED: the issue numbers have no gap"; exit 1; }

count=$(grep -c . <<<"$findings")
if [ "$count" -ne 1 ] || [[ "$findings" != "$expected"* ]]; then
  echo "FAILED: mrz info found, beyond the one entry of an unknown kind in issue 3:"
  printf '%s' "$findings"
  exit 1
fi
echo "${#issues[@]} demo issues, no warning but the deliberate unknown entry kind"
