// The collection's search, on the shelf and on search.html. Nothing of it loads until the first
// search: then the search library and the shard loader come, the loader fetches only the index
// shards the words need, and the best results are named from the documents' files, each with
// the line of its text where a word occurs. With scripts off the form goes to search.html, which
// says that the search needs them.
(() => {
  "use strict";  // inside: the built search.js has the shard search ahead of this
  const form = document.getElementById("search");
  const input = document.getElementById("search-words");
  const region = document.getElementById("search-results");
  if (!form || !input || !region) return;
  const shownResults = 20;
  const stats = window.marziplexSearchStats = { searches: 0, shardsLoaded: null, ranked: null,
    shown: null, lines: null, started: null };

  // Every JSON file once, however many results need it.
  const fetched = new Map();
  function fetchJson(url) {
    if (!fetched.has(url)) {
      fetched.set(url, fetch(url).then((response) => {
        if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
        return response.json();
      }).then((value) => {
        if (/shard-\d+\.json$/.test(url)) stats.shardsLoaded = performance.now();
        return value;
      }));
      fetched.get(url).catch(() => fetched.delete(url));  // a failed file is asked for again
    }
    return fetched.get(url);
  }
  function fetchText(url) {
    return fetch(url).then((response) => response.ok ? response.text() : "", () => "");
  }
  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${src} could not be loaded`));
      document.head.appendChild(script);
    });
  }

  let searcher = null;
  function loadSearch() {
    if (!searcher) {
      // The built search.js carries the shard search ahead of this script; a page without it
      // loads it on its own.
      const shards = () => window.marziplexShardSearch ? null : loadScript("search_shards.js");
      searcher = loadScript("minisearch.js").then(shards)
        .then(() => window.marziplexShardSearch.createShardSearch({ base: "", fetchJson }));
      searcher.catch(() => { searcher = null; });
    }
    return searcher;
  }

  // The first line of the text that holds one of the terms, or the first line of all.
  function matchingLine(text, terms) {
    const lines = text.split("\n").filter((line) => line.trim() !== "");
    const wanted = new Set(terms);
    // The terms as the index has them, by the shard search's own rule (loaded by now).
    const termsOf = window.marziplexShardSearch.tokenize;
    return lines.find((line) => termsOf(line).some((t) => wanted.has(t))) ||
      lines[0] || "";
  }
  // The line as text nodes, each term in it marked.
  function markedLine(line, terms) {
    const wanted = new Set(terms);
    const paragraph = document.createElement("p");
    paragraph.className = "line";
    for (const part of line.split(/([\p{L}\p{N}]+)/u)) {
      if (part === "") continue;
      if (wanted.has(part.toLowerCase())) {
        const mark = document.createElement("mark");
        mark.textContent = part;
        paragraph.append(mark);
      } else {
        paragraph.append(part);
      }
    }
    return paragraph;
  }

  // A site path from the documents' files, kept inside the site: nothing absolute or going up.
  const sitePath = (value) => typeof value === "string" && value !== "" &&
    !/^[a-z][a-z0-9+.-]*:|^\/|(^|\/)\.\.(\/|$)|\\/i.test(value) ? value : null;

  function link(href, text, className) {
    const anchor = document.createElement("a");
    anchor.href = href;
    anchor.textContent = text;
    if (className) anchor.className = className;
    return anchor;
  }

  async function documentOf(index, id) {
    const perFile = index.docsPerFile || 50;
    const file = Array.isArray(index.docs) ? index.docs[Math.floor(id / perFile)] : null;
    if (typeof file !== "string" || !/^docs-\d+\.json$/.test(file)) return null;
    const list = await fetchJson("search/" + file);
    return Array.isArray(list) ? list[id % perFile] || null : null;
  }

  async function resultItem(index, result) {
    const doc = await documentOf(index, result.id);
    if (!doc) return null;
    const item = document.createElement("li");
    const page = sitePath(doc.page);
    const heading = document.createElement("h3");
    heading.append(page ? link(page, String(doc.article)) : String(doc.article));
    const where = document.createElement("p");
    where.className = "where";
    // An issue without a title of its own is named "MAGAZINE, issue N": the magazine once.
    const issue = String(doc.issue);
    const shortIssue = issue.startsWith(`${doc.magazine}, `) ? issue.slice(String(doc.magazine).length + 2) : issue;
    where.textContent = `${doc.magazine} · ${shortIssue}`;
    item.append(heading, where);
    // The matching line follows when the article's text is in: the names and links show first.
    const textPath = sitePath(doc.text);
    let line = Promise.resolve();
    if (textPath) {
      const waiting = document.createElement("p");
      waiting.className = "line";
      waiting.setAttribute("aria-busy", "true");
      item.append(waiting);
      const terms = result.terms || [];
      line = fetchText(textPath).then((text) => waiting.replaceWith(markedLine(matchingLine(text,
        terms), terms)), () => waiting.remove());
    }
    const reader = sitePath(doc.reader);
    if (reader) item.append(link(reader, "Read in the reader", "reader-link"));
    return { item, line };
  }

  function show(children) {
    region.hidden = false;
    region.replaceChildren(...children);
  }
  function say(text) {
    const paragraph = document.createElement("p");
    paragraph.textContent = text;
    return paragraph;
  }

  async function search(words) {
    const asked = ++stats.searches;
    stats.started = performance.now();
    show([say(`Searching for “${words}”…`)]);
    try {
      const engine = await loadSearch();
      const index = await fetchJson("search/index.json");
      const results = (await engine.search(words)).slice(0, shownResults);
      stats.ranked = performance.now();
      const found = (await Promise.all(results.map((r) => resultItem(index, r)))).filter(Boolean);
      const items = found.map((f) => f.item);
      if (asked !== stats.searches) return;  // a newer search has the region
      const heading = document.createElement("h2");
      heading.textContent = items.length === 0 ? `No article holds “${words}”.`
        : `${items.length === 1 ? "One article holds" : `${items.length} articles hold`} “${words}”`;
      const list = document.createElement("ol");
      list.append(...items);
      show(items.length ? [heading, list] : [heading]);
      stats.shown = performance.now();
      await Promise.all(found.map((f) => f.line));
      if (asked === stats.searches) stats.lines = performance.now();
    } catch (error) {
      if (asked === stats.searches) show([say(`The search could not be loaded: ${error.message || error}`)]);
    }
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const words = input.value.trim();
    if (words === "") return;
    // The address names the search, so that it can be linked and the back button returns to it.
    if (location.pathname.endsWith("/search.html")) {
      history.replaceState(null, "", `?q=${encodeURIComponent(words)}`);
    }
    search(words);
  });

  const asked = new URLSearchParams(location.search).get("q");
  if (asked && asked.trim() !== "") {
    input.value = asked;
    search(asked.trim());
  }
})();
