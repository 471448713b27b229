// The collection's search over the index `mrz site --collection` publishes in search/: the
// page loads index.json once, and for each word of a query only the shard of the word's first
// two characters. The interface search.js uses, and the only one:
//
//   createShardSearch({ base, fetchJson }) → { search(query) → Promise<[{ id, score, terms }]> }
//
//   base       the site's root as the start of an address: "" on the shelf, "../" a folder
//              down, or an absolute address ending in "/"; the files are base + "search/…".
//   fetchJson  (url) → Promise of the parsed JSON at url.
//   search     the query's words, split and lower-cased as the index's were, each looked up
//              with MiniSearch's search(word, {prefix: true, fuzzy: 0.2}) in its shard (a
//              one-character word: in every shard of a prefix that starts with it), and
//              combined with AND: a document is found when every word finds it, and its score
//              is the sum of the words' scores. Highest score first, then lowest id.
//   id         the document's number: entry id % docsPerFile of the file docs[id / docsPerFile]
//              that index.json names (search/docs-NNN.json).
//   terms      the document's words that matched (a prefix or a near spelling of a query
//              word), for marking its matching line.
//
// A word matches only words of its own prefix: a near spelling that differs in the first two
// characters is in another shard, and leaving such matches out everywhere keeps the answer the
// same whichever prefixes happen to share a shard.
//
// In the page, MiniSearch's UMD build is loaded first (window.MiniSearch) and this file sets
// window.marziplexShardSearch = { createShardSearch, tokenize, processTerm }; under node the same
// object is module.exports, and MiniSearch is taken from globalThis.MiniSearch.
(function (root) {
  "use strict";

  const FIELDS = ["title", "text"];

  // The terms of a text: the runs of letters and numbers, lower-cased; the index was made by
  // the same rule (SearchTerms in tools/mrz/site/search_index.cpp).
  function tokenize(text) {
    return text
      .split(/[^\p{L}\p{N}]+/u)
      .filter((part) => part !== "")
      .map((part) => part.toLowerCase());
  }

  // tokenize has lower-cased the terms already.
  function processTerm(term) {
    return term;
  }

  function prefixOf(term) {
    return Array.from(term).slice(0, 2).join("");
  }

  function isOneCharacter(term) {
    return Array.from(term).length === 1;
  }

  // Whether a word the index holds belongs to the shards a query word is looked up in.
  function sameShardWord(word) {
    if (isOneCharacter(word)) return (derived) => derived.startsWith(word);
    const prefix = prefixOf(word);
    return (derived) => prefixOf(derived) === prefix;
  }

  // A promise kept once made; dropped again if it fails, so that a later search may retry.
  function remembered(cache, key, load) {
    if (!cache.has(key)) {
      const promise = load();
      cache.set(key, promise);
      promise.catch(() => cache.delete(key));
    }
    return cache.get(key);
  }

  function createShardSearch({ base = "", fetchJson }) {
    const MiniSearch = root.MiniSearch;
    const loaded = new Map();
    const loadOptions = { fields: FIELDS, storeFields: [], tokenize, processTerm };

    const listing = () => remembered(loaded, "index.json", () => fetchJson(base + "search/index.json"));
    const shard = (file) =>
      remembered(loaded, file, () =>
        fetchJson(base + "search/" + file).then((json) => MiniSearch.loadJS(json, loadOptions)),
      );

    function shardFiles(word, shards) {
      if (!isOneCharacter(word)) {
        const prefix = prefixOf(word);
        return Object.hasOwn(shards, prefix) ? [shards[prefix]] : [];
      }
      const files = new Set();
      for (const [prefix, file] of Object.entries(shards)) {
        if (prefix.startsWith(word)) files.add(file);
      }
      return [...files];
    }

    // One word's documents: id → { id, score, terms }.
    async function wordResults(word, shards) {
      const keep = sameShardWord(word);
      const options = {
        prefix: true,
        fuzzy: 0.2,
        // The word is a term already: split again, a lower-cased capital İ would fall apart
        // at its combining dot.
        tokenize: (term) => [term],
        boostDocument: (id, derived) => (keep(derived) ? 1 : 0),
      };
      const found = new Map();
      const indexes = await Promise.all(shardFiles(word, shards).map(shard));
      for (const index of indexes) {
        for (const { id, score, terms } of index.search(word, options)) {
          const seen = found.get(id);
          if (!seen) {
            found.set(id, { id, score, terms: [...terms] });
            continue;
          }
          seen.score += score;
          for (const term of terms) if (!seen.terms.includes(term)) seen.terms.push(term);
        }
      }
      return found;
    }

    function allWords(perWord) {
      const [first, ...rest] = perWord;
      const results = [];
      for (const [id, result] of first) {
        if (!rest.every((found) => found.has(id))) continue;
        const combined = { id, score: result.score, terms: [...result.terms] };
        for (const found of rest) {
          const other = found.get(id);
          combined.score += other.score;
          for (const term of other.terms) if (!combined.terms.includes(term)) combined.terms.push(term);
        }
        results.push(combined);
      }
      return results.sort((a, b) => b.score - a.score || a.id - b.id);
    }

    async function search(query) {
      const words = [...new Set(tokenize(String(query)))];
      if (words.length === 0) return [];
      const { shards } = await listing();
      const perWord = await Promise.all(words.map((word) => wordResults(word, shards)));
      return allWords(perWord);
    }

    return { search };
  }

  const api = { createShardSearch, tokenize, processTerm };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.marziplexShardSearch = api;
})(typeof globalThis !== "undefined" ? globalThis : this);
