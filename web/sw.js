// The collection's service worker: the shelf, its scripts and the reader are kept when it is
// installed, and every other page or file of the site is kept as it is fetched, so that a
// magazine opened once and every page visited can be read again without a network. mrz site
// writes the site's digest in place of the placeholder: a changed site is a new worker with a
// cache of its own, and the old caches go when it takes over.
"use strict";

const version = "__MARZIPLEX_SITE_VERSION__";
const cacheName = `marziplex-${version}`;
const scope = new URL(self.registration.scope);
const inScope = (path) => new URL(path, scope).href;
const kept = ["", "index.html", "search.html", "site.css", "shelf.js", "search.js",
  "minisearch.js", "manifest.webmanifest", "icon-128.png", "icon-256.png",
  "reader/", "reader/index.html", "reader/reader.css", "reader/reader.js",
  "reader/marziplex.js", "reader/marziplex.wasm"].map(inScope);
const readerPage = inScope("reader/");

self.addEventListener("install", (event) => {
  // Each file on its own: one missing (a site without search) does not stop the others.
  event.waitUntil(caches.open(cacheName).then((cache) => Promise.all(kept.map((url) =>
    fetch(url, { cache: "no-cache" }).then((response) => {
      if (response.ok) return cache.put(url, response);
    }, () => {})))).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith("marziplex-") && name !== cacheName)
    .map((name) => caches.delete(name)))).then(() => self.clients.claim()));
});

// The reader's page with any query (?magazine=…&article=…) is one page: offline, the kept page
// answers every address of it.
function isReaderPage(request, url) {
  return request.mode === "navigate" && (url.href === readerPage ||
    url.href.startsWith(readerPage + "?") || url.href.startsWith(readerPage + "index.html"));
}

async function fromNetwork(request, url) {
  const cache = await caches.open(cacheName);
  try {
    const response = await fetch(request);
    if (response.ok && response.type === "basic") await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const keptResponse = await cache.match(request, { ignoreSearch: isReaderPage(request, url) }) ||
      (isReaderPage(request, url) ? await cache.match(readerPage) : undefined);
    if (keptResponse) return keptResponse;
    throw error;
  }
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== scope.origin || !url.href.startsWith(scope.href)) return;
  event.respondWith(fromNetwork(request, url));
});
