// The reader's index (MRZ.IDX) kept in the browser's storage. It is kept per magazine under a
// key that names the magazine's contents, a digest of its files' names and sizes, so that two
// folders of one name never share a list, and a site's magazine that gains or loses an issue
// starts with a fresh scan instead of an index that hides the change.
"use strict";

window.marziplexIndex = (() => {
  const indexName = "MRZ.IDX";
  const isIndexName = (name) => name.toUpperCase() === indexName;

  function openStorage() {
    return new Promise((resolve) => {
      if (!window.indexedDB) return resolve(null);
      const request = indexedDB.open("marziplex", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("index");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);  // private browsing: the index lives in memory
    });
  }
  let storage = null;
  const database = () => (storage = storage || openStorage());

  // FNV-1a, twice with different seeds: a 64-bit name for a listing, needing no secure context
  // (crypto.subtle has none on a plain http site). Names and sizes are no secret.
  function fnv(text, seed) {
    let hash = seed >>> 0;
    for (let i = 0; i < text.length; i++) {
      hash ^= text.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return hash.toString(16).padStart(8, "0");
  }
  // The digest of a magazine's files ({ name, size }): the index itself does not count, since
  // the reader rewrites it.
  function listingDigest(files) {
    const lines = files.filter((file) => !isIndexName(file.name))
      .map((file) => `${file.name.toUpperCase()}\t${file.size}`).sort().join("\n");
    return fnv(lines, 0x811c9dc5) + fnv(lines, 0x01000193);
  }
  function keyFor(sourceKey, files) {
    return `${sourceKey}#${listingDigest(files)}`;
  }

  function request(mode, act) {
    return database().then((db) => db && new Promise((resolve) => {
      const call = act(db.transaction("index", mode).objectStore("index"));
      call.onsuccess = () => resolve(call.result || null);
      call.onerror = () => resolve(null);
    }));
  }
  const load = (key) => request("readonly", (store) => store.get(key));
  // Keeps the index under its key; a site's magazine keeps only its newest listing's index.
  async function store(key, bytes) {
    await request("readwrite", (store) => store.put(bytes, key));
    if (!key.startsWith("site:")) return;
    const prefix = key.slice(0, key.lastIndexOf("#") + 1);
    const keys = (await request("readonly", (store) => store.getAllKeys())) || [];
    for (const old of keys) {
      if (old !== key && old.startsWith(prefix)) await request("readwrite", (s) => s.delete(old));
    }
  }

  // Keeps the reader's index whenever the reader has written it: it writes a new file and
  // renames it over the old one. Files only read are left alone.
  function watch(FS, key) {
    const isIndex = (path) => typeof path === "string" && path.startsWith("/magazine/") &&
      isIndexName(path.slice(10));
    const save = (path) => {
      try {
        store(key, FS.readFile(path));
      } catch (error) { /* gone again: nothing to keep */ }
    };
    const rename = FS.rename;
    FS.rename = (from, to) => {
      rename(from, to);
      if (isIndex(to)) save(to);
    };
    const close = FS.close;
    FS.close = (stream) => {
      const path = stream.path;
      const written = (stream.flags & 3) !== 0;  // opened for writing
      close(stream);
      if (written && isIndex(path)) save(path);
    };
  }

  // The kept index goes in place of the one the magazine came with, under that one's name.
  function install(FS, files, storedIndex) {
    if (!storedIndex) return;
    const shipped = files.find((file) => isIndexName(file.name));
    FS.writeFile("/magazine/" + (shipped ? shipped.name : indexName), storedIndex);
  }

  return { keyFor, listingDigest, load, store, watch, install };
})();
