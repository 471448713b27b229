#!/usr/bin/env bash
# mrz extract's HTML pages in headless Chromium (every link resolves, the title picture loads,
# nothing on the console) and its EPUB books through epubcheck, for the demo magazine and an
# issue with entries that lead nowhere. Skipped (77) where Chromium, Java or epubcheck is
# missing. Usage: export_check.sh MRZ DEMO_FOLDER
set -euo pipefail
mrz=$1
demo=$2
epubcheck_jar=/usr/share/java/epubcheck.jar
command -v chromium >/dev/null && command -v java >/dev/null && [ -f "$epubcheck_jar" ] || exit 77
[ -f "$demo/ISSUE001.MRZ" ] || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/magazine" "$work/out" "$work/profile"
cp "$demo"/ISSUE*.MRZ "$demo/marziple.pcx" "$demo/CREDITS.PCX" "$work/magazine/"
cat > "$work/odd.toml" <<'TOML'
left = 40
top = 155
[[article]]
title = "Shown & <told>"
file = "shown.txt"
[[article]]
title = "Never reached"
file = "hidden.txt"
[[menu]]
entries = [
  { text = "Shown", article = 0 },
  { text = "Gone", kind = 1, arg = 9 },
  { text = "Odd", kind = 7, arg = 0 },
  { separator = true },
  { text = "Again", article = 0 },
]
TOML
printf 'Fish & chips <b>not bold</b> "quoted"\n\nSecond \xc3\xa9\n' > "$work/shown.txt"
printf 'Nobody reads this.\n' > "$work/hidden.txt"
"$mrz" pack "$work/odd.toml" -o "$work/magazine/ISSUE009.MRZ" >/dev/null
# The magazine's metadata, with what markup would take for its own, reaches the books' package.
"$mrz" meta "$work/magazine" --title 'Marziplex & <friends>' --publisher 'The "crew"' \
  --language de-AT --date 1996-04 --rights 'CC BY 4.0' --description 'Tips & <tricks>' \
  --issue 1 --issue-title 'Café opening' --issue-date 1996-04-01 >/dev/null

for format in html epub; do
  "$mrz" extract --all "$work/magazine" -o "$work/out" --format "$format" --jobs 2 2>/dev/null
done

sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
status=0
for page in "$work"/out/*.html; do
  # A page of ours that opens the export in a frame and checks it from outside.
  cat > "$work/check.html" <<HTML
<!DOCTYPE html><html><head><meta charset="utf-8"><title>check</title></head><body>
<iframe src="file://$page"></iframe>
<script>
document.querySelector('iframe').addEventListener('load', () => {
  const d = document.querySelector('iframe').contentDocument;
  const bad = [];
  const links = d.querySelectorAll('a[href]');
  for (const a of links) {
    const href = a.getAttribute('href');
    if (!href.startsWith('#') || !d.getElementById(decodeURIComponent(href.slice(1)))) bad.push(href);
  }
  for (const img of d.images) if (!img.complete || img.naturalWidth === 0) bad.push('image ' + img.alt);
  if (d.querySelectorAll('nav ul').length === 0) bad.push('no menu tree');
  document.body.setAttribute('data-result', bad.length ? 'BAD ' + bad.join(' ') : 'OK ' + links.length);
});
</script></body></html>
HTML
  dom=$(chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" \
    --allow-file-access-from-files --enable-logging=stderr --v=0 "${sandbox[@]}" \
    --virtual-time-budget=5000 --dump-dom "file://$work/check.html" 2>"$work/console.txt")
  result=$(grep -o 'data-result="[^"]*"' <<<"$dom" || true)
  if [[ "$result" != 'data-result="OK '* ]]; then
    echo "$(basename "$page"): ${result:-no result}"
    status=1
  fi
  if grep -q 'CONSOLE' "$work/console.txt"; then
    echo "$(basename "$page"): console messages:"
    grep 'CONSOLE' "$work/console.txt"
    status=1
  fi
done

# epubcheck takes seconds a book (a Java start each): the books are checked side by side.
for book in "$work"/out/*.epub; do
  java -jar "$epubcheck_jar" "$book" >"$book.check" 2>&1 && touch "$book.passed" &
done
wait
for book in "$work"/out/*.epub; do
  if [ ! -f "$book.passed" ] || ! grep -q 'Messages: 0 fatals / 0 errors / 0 warnings' "$book.check"; then
    echo "$(basename "$book"):"
    cat "$book.check"
    status=1
  fi
done
if ! unzip -p "$work/out/ISSUE001.epub" EPUB/package.opf | grep -q '<dc:title>Café opening</dc:title>'; then
  echo "ISSUE001.epub: the magazine's metadata is not in its package"
  status=1
fi
issues=$(ls "$work"/magazine/ISSUE*.MRZ | wc -l)
[ "$(ls "$work"/out/*.html | wc -l)" -eq "$issues" ] && [ "$(ls "$work"/out/*.epub | wc -l)" -eq "$issues" ] || status=1
exit $status
