#!/usr/bin/env bash
# mrz site --collection: the magazines' names, the files and pages it publishes (every page
# parses, carries a title, a description and an absolute canonical link, the sitemap lists every
# page, the text editions carry the rights), the key paths of the reader's links (each opens its
# article on the headless reader's screen exactly as mrz render draws its first page), a
# republish that rewrites only what changed, a damaged magazine left out, and the refusals.
# Usage: mrz_collection_check.sh MRZ MARZIPLEX DEMO_DIR SOURCE_DIR
set -euo pipefail
mrz=$1
marziplex=$2
demo=$3
source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
url=https://example.org/zines/

# A stand-in for the built web folder: mrz site only copies it, sw.js with the site's digest.
web=$work/web
mkdir -p "$web"
for name in index.html reader.css reader.js marziplex.js marziplex.wasm site.css shelf.js \
  search.js search_shards.js minisearch.js icon-128.png icon-256.png; do
  echo "$name" >"$web/$name"
done
echo 'const version = "__MARZIPLEX_SITE_VERSION__";' >"$web/sw.js"

# The demo twice, once with its metadata, once zipped, and small ones whose names need work.
collection=$work/collection
mkdir -p "$collection/Demo Zine" "$collection/demo_zine" "$collection/zipped"
for folder in "Demo Zine" demo_zine zipped; do
  cp "$demo"/*.MRZ "$demo"/FONT.DAT "$demo"/marziple.pcx "$demo"/CREDITS.PCX "$collection/$folder/"
done
cat >"$collection/Demo Zine/magazine.toml" <<'TOML'
title = "The Demo Zine"
publisher = "Marziplex & friends"
language = "en"
rights = "CC BY 4.0"
description = "The demo magazine, <published> as a site."

[[issue]]
number = 1
title = "The first issue"
date = "1996-03-01"

[[issue]]
number = 7
date = "1997-01-02"
TOML
printf 'title = "Zine Three, archived"\n' >"$collection/zipped/magazine.toml"
(cd "$collection/zipped" && zip -q "../Zine Three.zip" ./*)
rm -r "$collection/zipped"
for odd in reader "---" "Ünïcode!!"; do
  mkdir "$collection/$odd"
  cp "$demo"/ISSUE003.MRZ "$demo"/FONT.DAT "$collection/$odd/"
done
echo "not a magazine" >"$collection/notes.txt"

site=$work/site
"$mrz" site --collection "$collection" -o "$site" --url "${url%/}" --reader "$web" \
  --title "Zines & more" >"$work/out" || fail "the collection was not published"
grep -q "6 magazines, [0-9]* files written, 0 kept" "$work/out" || fail "$(cat "$work/out")"

# NAME: lower-case ASCII runs, archive extensions dropped, clashes and the site's own names -2.
for name in demo-zine demo-zine-2 magazine n-code reader-2 zine-three; do
  [ -f "$site/$name/index.html" ] || fail "no page for the magazine named $name"
  [ -f "$site/reader/$name/magazine.json" ] || fail "no reader folder for $name"
  [ -f "$site/reader/$name/MRZ.IDX" ] || fail "no fresh index for $name"
done
[ "$(ls "$site" | grep -cv '\.')" -eq 8 ] || fail "folders other than the magazines': $(ls "$site")"
for name in index.html search.html site.css shelf.js search.js search_shards.js minisearch.js \
  sw.js icon-128.png icon-256.png manifest.webmanifest sitemap.xml collection.json \
  search/index.json reader/index.html reader/marziplex.wasm demo-zine/cover.png \
  demo-zine/ISSUE001/index.html demo-zine/ISSUE001/03-the-reader-without-a-screen.html \
  demo-zine/ISSUE001/03-the-reader-without-a-screen.txt; do
  [ -f "$site/$name" ] || fail "$name was not published"
done
grep -q __MARZIPLEX_SITE_VERSION__ "$site/sw.js" && fail "sw.js still has the placeholder"
digest=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["digest"])' \
  "$site/collection.json")
grep -q "\"$digest\"" "$site/sw.js" || fail "sw.js does not carry the site's digest"

python3 - "$site" "$url" <<'PY' || fail "the pages (above)"
import html.parser, json, os, re, sys
site, url = sys.argv[1], sys.argv[2]
VOID = {"meta", "link", "img", "input", "br", "hr"}

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.open, self.problems, self.head = [], [], {}
        self.text, self.lang = "", None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "html": self.lang = a.get("lang")
        if tag == "meta" and a.get("name") == "description": self.head["description"] = a.get("content")
        if tag == "link" and a.get("rel") == "canonical": self.head["canonical"] = a.get("href")
        if tag not in VOID: self.open.append(tag)
    def handle_endtag(self, tag):
        if not self.open or self.open.pop() != tag: self.problems.append("unbalanced </%s>" % tag)
    def handle_data(self, data):
        if self.open and self.open[-1] == "title": self.head["title"] = data
        self.text += data

pages, problems = set(), []
for root, dirs, files in os.walk(site):
    rel = os.path.relpath(root, site)
    if rel == "reader" or rel.startswith("reader/"): continue
    for name in files:
        if not name.endswith(".html"): continue
        path = os.path.normpath(os.path.join(rel, name))
        page = Page()
        page.feed(open(os.path.join(root, name), encoding="utf-8").read())
        page.close()
        where = path.replace("index.html", "")
        pages.add(url + ("" if where == "." else where))
        for p in page.problems + (["unclosed " + " ".join(page.open)] if page.open else []):
            problems.append(path + ": " + p)
        for key in ("title", "description", "canonical"):
            if not page.head.get(key): problems.append(path + ": no " + key)
        if page.head.get("canonical") != url + ("" if where == "." else where):
            problems.append(path + ": canonical " + str(page.head.get("canonical")))
        if not page.lang: problems.append(path + ": no lang")
        if re.match(r".*/ISSUE\d{3}/\d\d.*\.html$", path):
            rights = "CC BY 4.0" if path.startswith("demo-zine/") else "Rights: not stated by the magazine."
            if "<footer><p>" + rights not in open(os.path.join(root, name), encoding="utf-8").read():
                problems.append(path + ": no rights footer")
listed = set(re.findall(r"<loc>([^<]*)</loc>", open(os.path.join(site, "sitemap.xml")).read()))
if listed != pages:
    problems.append("sitemap: missing %s, extra %s" % (sorted(pages - listed)[:3], sorted(listed - pages)[:3]))
shelf = open(os.path.join(site, "index.html"), encoding="utf-8").read()
for needed in ('id="search"', 'id="search-words"', 'id="search-results"', 'id="shelf-filter"',
               'id="shelf-sort"', 'id="shelf"', 'data-name="the demo zine"',
               'data-name="zine three, archived"',
               '<title>Zines &amp; more</title>', '4 issues · 1996-03-01–1997-01-02'):
    if needed not in shelf: problems.append("index.html: no " + needed)
manifest = json.load(open(os.path.join(site, "manifest.webmanifest")))
if manifest["name"] != "Zines & more" or manifest["display"] != "standalone":
    problems.append("manifest.webmanifest: " + str(manifest))
for p in problems: print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# Every article's key path opens it: the reader's screen holds its first page as mrz render
# draws it, pixel for pixel. At least `least` paths, and the ones of issue `only` when given.
check_paths() {
  local magazine=$1 least=$2 only=${3:-}
  rm -rf "$work/render"
  "$mrz" render --all "$magazine" -o "$work/render" --page 1 >/dev/null 2>&1
  python3 - "$magazine/magazine.json" "$only" >"$work/paths" <<'PY'
import json, sys
names = {"ArrowDown": "down", "ArrowUp": "up", "Enter": "enter", "PageDown": "pgdn"}
for issue, places in json.load(open(sys.argv[1]))["paths"].items():
    if sys.argv[2] and issue != sys.argv[2]: continue
    for article, keys in places["articles"].items():
        print("ISSUE%03d" % int(issue), "%02d" % int(article), " ".join(names[k] for k in keys))
PY
  [ "$(wc -l <"$work/paths")" -ge "$least" ] || fail "too few article paths: $(cat "$work/paths")"
  while read -r issue article keys; do
    cp -r "$magazine" "$work/run"
    "$marziplex" --headless -C "$work/run" --keys "$keys shot:$work/screen.png" >/dev/null 2>&1 ||
      fail "the reader stopped on $issue article $article's keys: $keys"
    rm -r "$work/run"
    node "$source/tests/web/png_contains.mjs" "$work/screen.png" \
      "$work/render/$issue/article-$article-page-001.png" ||
      fail "$issue article $article: the keys $keys do not show its first page"
  done <"$work/paths"
}
check_paths "$site/reader/demo-zine" 30

# Past the list's first ten rows the path pages down first.
mkdir -p "$work/many/twelve"
cp "$demo"/FONT.DAT "$demo"/marziple.pcx "$work/many/twelve/"
for n in 01 02 03 04 05 06 07 08 09 10 11 12; do cp "$demo/ISSUE003.MRZ" "$work/many/twelve/ISSUE0$n.MRZ"; done
"$mrz" site --collection "$work/many" -o "$work/many-site" --url "$url" --reader "$web" >/dev/null
grep -q '"12": {"articles": {"0": \["PageDown", "ArrowDown", "Enter"' \
  "$work/many-site/reader/twelve/magazine.json" || fail "issue 12's path does not page down"
check_paths "$work/many-site/reader/twelve" 3 12

# A menu that opens on a separator marks the entry above it (round the end: the closing one);
# a menu reached two ways takes the shorter.
mkdir -p "$work/odd/menus" "$work/odd-src"
for id in a c x y; do echo "Article $id, the words it holds." >"$work/odd-src/$id.txt"; done
cat >"$work/odd-src/issue.toml" <<'TOML'
issue = 1
left = 40
top = 155
[[article]]
id = "a"
title = "Article a"
file = "a.txt"
[[article]]
id = "c"
title = "Article c"
file = "c.txt"
[[article]]
id = "x"
title = "Article x"
file = "x.txt"
[[article]]
id = "y"
title = "Article y"
file = "y.txt"
[[menu]]
id = "main"
entries = [
  { separator = true },
  { text = "A", article = "a" },
  { text = "Deep", submenu = "deep" },
  { text = "Side", submenu = "side" },
  { text = "C", article = "c" },
]
[[menu]]
id = "deep"
entries = [
  { text = "X", article = "x" },
  { text = "Side again", submenu = "side" },
]
[[menu]]
id = "side"
entries = [{ text = "Y", article = "y" }]
TOML
"$mrz" pack "$work/odd-src/issue.toml" -o "$work/odd/menus/ISSUE001.MRZ" >/dev/null
cp "$demo"/FONT.DAT "$demo"/marziple.pcx "$work/odd/menus/"
"$mrz" site --collection "$work/odd" -o "$work/odd-site" --url "$url" --reader "$web" >/dev/null
python3 - "$work/odd-site/reader/menus/magazine.json" <<'PY' || fail "the odd menus' paths"
import json, sys
paths = json.load(open(sys.argv[1]))["paths"]["1"]
want = {"articles": {"0": ["Enter", "ArrowDown", "Enter"], "1": ["Enter", "ArrowUp", "Enter"]},
        "menus": {"2": ["Enter", "ArrowUp", "ArrowUp", "Enter"]}}
for kind, places in want.items():
    for number, keys in places.items():
        if paths[kind].get(number) != keys:
            print(kind, number, paths[kind].get(number), "not", keys, file=sys.stderr)
            sys.exit(1)
PY
check_paths "$work/odd-site/reader/menus" 4

# A republish of the same collection keeps every file (the same inode); one with a magazine
# changed writes only its files and the shared ones.
inodes() { (cd "$site" && find . -type f -printf '%P %i\n' | sort); }
inodes >"$work/before"
"$mrz" site --collection "$collection" -o "$site" --url "$url" --reader "$web" \
  --title "Zines & more" >"$work/out" || fail "the republish failed"
grep -q " 0 files written" "$work/out" || fail "an unchanged republish wrote files: $(cat "$work/out")"
inodes | diff -q - "$work/before" >/dev/null || fail "an unchanged republish replaced files"
printf 'title = "Demo Zine, changed"\n' >"$collection/demo_zine/magazine.toml"
"$mrz" site --collection "$collection" -o "$site" --url "$url" --reader "$web" \
  --title "Zines & more" >"$work/out" || fail "the republish failed"
inodes >"$work/after"
changed=$(join "$work/before" "$work/after" | awk '$2 != $3 {print $1}')
unexpected=$(echo "$changed" | grep -Ev '^(demo-zine-2/|reader/demo-zine-2/magazine.json$|index.html$|sitemap.xml$|collection.json$|sw.js$|search/)' || true)
[ -z "$unexpected" ] || fail "files of unchanged magazines were rewritten: $unexpected"
echo "$changed" | grep -q '^demo-zine-2/index.html$' || fail "the changed magazine's page was kept"
echo "$changed" | grep -q '^index.html$' || fail "the shelf was kept"
grep -q "Demo Zine, changed" "$site/index.html" || fail "the shelf does not show the change"

# A magazine that cannot be read is left out with a line saying why; the others are published.
mkdir "$collection/zz broken"
cp "$demo"/ISSUE001.MRZ "$collection/zz broken/"
echo 'title = [' >"$collection/zz broken/magazine.toml"
status=0
"$mrz" site --collection "$collection" -o "$site" --url "$url" --reader "$web" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a damaged magazine gave status $status"
grep -q "left out zz broken: .*magazine.toml" "$work/err" || fail "no line for it: $(cat "$work/err")"
[ -e "$site/zz-broken" ] && fail "the damaged magazine was published"
[ -f "$site/demo-zine/index.html" ] || fail "the others were not published"
rm -r "$collection/zz broken"

# Refusals: no --url or one that is not absolute http(s) (usage errors), an output that is not
# a site, a folder with no magazines.
refused() {
  local want=$1 status=0
  shift
  "$mrz" site "$@" --reader "$web" >/dev/null 2>"$work/err" || status=$?
  [ "$status" -eq "$want" ] || fail "mrz site $* gave $status, not $want: $(cat "$work/err")"
}
refused 64 --collection "$collection" -o "$work/other"
refused 64 --collection "$collection" -o "$work/other" --url ftp://example.org/
refused 64 --collection "$collection" -o "$work/other" --url zines/
refused 64 --collection "$collection" -o "$work/other" --url "https://example.org/?q=1"
[ -e "$work/other" ] && fail "a refused collection left an output"
mkdir "$work/mine" && echo "keep" >"$work/mine/notes.txt"
refused 1 --collection "$collection" -o "$work/mine" --url "$url"
[ "$(ls "$work/mine")" = notes.txt ] || fail "a folder that is not a site was touched"
# A site mrz site made for one magazine is one it may replace.
"$mrz" site "$collection/demo_zine" -o "$work/single" --reader "$web" >/dev/null 2>&1
"$mrz" site --collection "$collection" -o "$work/single" --url "$url" --reader "$web" >/dev/null ||
  fail "a collection did not replace a single magazine's site"
[ -f "$work/single/collection.json" ] || fail "the single magazine's site was not replaced"
mkdir "$work/empty"
refused 1 --collection "$work/empty" -o "$work/other" --url "$url"
grep -q "no magazines" "$work/err" || fail "an empty folder: $(cat "$work/err")"
[ -z "$(ls -A "$work" | grep '^\.other')" ] || fail "a staged folder was left behind"
echo "mrz site --collection: all checks passed"
