// The search index mrz writes, held against MiniSearch itself: every shard loaded with
// MiniSearch.loadJSON holds exactly what an index MiniSearch builds of the same documents holds
// for its terms, and the page's shard search (web/search_shards.js) answers a table of queries
// with the ids and scores that index gives. Also the terms: for every character a code page
// gives, SearchTerms splits and lower-cases as the page's JavaScript does.
// Usage: node search_index_check.mjs SOURCE_DIR FIXTURE_DIR (what search_index_fixture wrote)
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { isDeepStrictEqual } from "node:util";

const [sourceDir, fixtureDir] = process.argv.slice(2);
const { default: MiniSearch } = await import(
  pathToFileURL(join(sourceDir, "web/node_modules/minisearch/dist/es/index.js"))
);
globalThis.MiniSearch = MiniSearch;
const { createShardSearch, tokenize, processTerm } = createRequire(import.meta.url)(
  join(sourceDir, "web/search_shards.js"),
);

const site = join(fixtureDir, "site");
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));
const failures = [];
const fail = (message) => failures.push(message);
const codePoints = (text) => Array.from(text, (c) => c.codePointAt(0).toString(16)).join(" ");

// ---- The terms of every code page's characters -------------------------------------------
const cases = readJson(join(fixtureDir, "terms.json"));
let termMismatches = 0;
for (const [text, cppTerms] of cases) {
  const jsTerms = tokenize(text);
  if (!isDeepStrictEqual(jsTerms, cppTerms) && termMismatches++ < 20) {
    fail(`terms of [${codePoints(text)}]: C++ ${JSON.stringify(cppTerms)}, JS ${JSON.stringify(jsTerms)}`);
  }
}
console.log(`terms: ${cases.length} texts of ${cases.length / 4} characters, ${termMismatches} differ`);

// ---- The shards against an index MiniSearch builds ---------------------------------------
const documents = readJson(join(fixtureDir, "documents.json"));
const options = { fields: ["title", "text"], storeFields: [], tokenize, processTerm };
const whole = new MiniSearch(options);
whole.addAll(documents.map((document, id) => ({ id, ...document })));
// Documents are added in order, so the whole index's short ids are the documents' numbers.
const reference = JSON.parse(JSON.stringify(whole));
const referenceTerms = new Map(reference.index);

const listing = readJson(join(site, "search/index.json"));
const prefixOf = (term) => Array.from(term).slice(0, 2).join("");
if (listing.documents !== documents.length) fail(`index.json: ${listing.documents} documents`);

const seenTerms = new Set();
const shardFiles = [...new Set(Object.values(listing.shards))];
for (const file of shardFiles) {
  const text = readFileSync(join(site, "search", file), "utf8");
  const shard = JSON.parse(text);
  MiniSearch.loadJSON(text, options); // throws on a form it does not know
  checkShard(file, shard);
}
for (const term of referenceTerms.keys()) {
  if (!seenTerms.has(term)) fail(`term ${JSON.stringify(term)} is in no shard`);
}
console.log(`shards: ${shardFiles.length} files, ${seenTerms.size} terms, ${Object.keys(listing.shards).length} prefixes`);

function checkShard(file, shard) {
  const same = (what, got, expected) => {
    if (!isDeepStrictEqual(got, expected)) {
      fail(`${file}: ${what} is ${JSON.stringify(got)}, MiniSearch's ${JSON.stringify(expected)}`);
    }
  };
  for (const key of ["documentCount", "fieldIds", "averageFieldLength", "storedFields", "dirtCount"]) {
    same(key, shard[key], reference[key]);
  }
  same("serializationVersion", shard.serializationVersion, 2);
  same("key order", Object.keys(shard), Object.keys(reference));
  const ids = Object.values(shard.documentIds);
  same("nextId", shard.nextId, ids.length);
  same("short ids", Object.keys(shard.documentIds), ids.map((_, i) => String(i)));
  const external = (shortId) => shard.documentIds[shortId];
  for (const [shortId, lengths] of Object.entries(shard.fieldLength)) {
    same(`fieldLength of document ${external(shortId)}`, lengths, reference.fieldLength[external(shortId)]);
  }
  const occurring = new Set();
  for (const [term, fields] of shard.index) {
    if (listing.shards[prefixOf(term)] !== file) fail(`${file}: ${term} belongs to ${listing.shards[prefixOf(term)]}`);
    seenTerms.add(term);
    const byDocument = {};
    for (const [field, postings] of Object.entries(fields)) {
      byDocument[field] = {};
      for (const [shortId, count] of Object.entries(postings)) {
        byDocument[field][external(shortId)] = count;
        occurring.add(external(shortId));
      }
    }
    same(`term ${term}`, byDocument, referenceTerms.get(term));
  }
  same("documents", [...occurring].sort((a, b) => a - b), ids);
}

// ---- Queries: the shard search against the whole index ------------------------------------
const searchOptions = { prefix: true, fuzzy: 0.2 };
const sameShardWord = (word) =>
  Array.from(word).length === 1 ? (t) => t.startsWith(word) : (t) => prefixOf(t) === prefixOf(word);

// What the shard search should answer, from the whole index: each word's results without the
// matches of another prefix, the documents every word finds, their scores summed.
function expectedResults(query) {
  const words = [...new Set(tokenize(query))];
  const perWord = words.map((word) => {
    const keep = sameShardWord(word);
    const boostDocument = (id, t) => (keep(t) ? 1 : 0);
    const found = whole.search(word, { ...searchOptions, tokenize: (t) => [t], boostDocument });
    return new Map(found.map((r) => [r.id, r]));
  });
  if (perWord.length === 0) return [];
  return [...perWord[0].keys()]
    .filter((id) => perWord.every((found) => found.has(id)))
    .map((id) => ({ id, score: perWord.reduce((sum, found) => sum + found.get(id).score, 0) }))
    .sort((a, b) => b.score - a.score || a.id - b.id);
}

// The whole index's own search of the query (AND for several words, whose scores MiniSearch
// multiplies by the number of words) when none of its matches is of another prefix.
function wholeIndexResults(query) {
  const words = [...new Set(tokenize(query))];
  const found = whole.search(query, { ...searchOptions, combineWith: "AND" });
  const foreign = found.some((r) => r.terms.some((t) => !words.some((w) => sameShardWord(w)(t))));
  if (foreign) return null;
  return found.map((r) => ({ id: r.id, score: r.score / words.length })).sort((a, b) => b.score - a.score || a.id - b.id);
}

const fetched = [];
const shardSearch = createShardSearch({
  base: site + "/",
  fetchJson: async (url) => {
    fetched.push(url.slice(site.length + 1));
    return JSON.parse(readFileSync(url, "utf8"));
  },
});

const queries = [
  { query: "disk", note: "a word, with near spellings of other prefixes (desk, dusk)" },
  { query: "magazine", note: "in titles and texts, repeated" },
  { query: "MAGAZINE", note: "capitals" },
  { query: "mag", note: "a prefix" },
  { query: "struc", note: "a prefix of several words" },
  { query: "str", note: "a prefix over many words" },
  { query: "m", note: "one character: every shard of a prefix starting with it" },
  { query: "4", note: "one digit" },
  { query: "modem", note: "a near spelling in the same prefix (model, mode)" },
  { query: "modme", note: "a misspelling" },
  { query: "καλημέρα", note: "Greek" },
  { query: "ΟΔΟΣ", note: "Greek capitals with a final sigma" },
  { query: "москва", note: "Cyrillic" },
  { query: "İstanbul", note: "a capital that lower-cases to two characters" },
  { query: "straße", note: "German" },
  { query: "2400", note: "digits" },
  { query: "½", note: "a fraction" },
  { query: "left", note: "between box drawing" },
  { query: "zebra", note: "a word of no prefix the index has: no shard" },
  { query: "qqqq", note: "nothing at all" },
  { query: "║═╗", note: "no words" },
  { query: "disk reader", note: "two words, AND across shards" },
  { query: "the magazine", note: "two words, AND" },
  { query: "café crème", note: "two accented words" },
  { query: "disk zebra", note: "AND with a word that finds nothing" },
  { query: "disk disk", note: "a word twice" },
];

let wholeCompared = 0;
for (const { query, note } of queries) {
  fetched.length = 0;
  const got = await shardSearch.search(query);
  const expected = expectedResults(query);
  compare(`"${query}" (${note})`, got, expected);
  const wholeIndex = wholeIndexResults(query);
  if (wholeIndex) {
    wholeCompared++;
    compare(`"${query}" against the whole index's own search`, got, wholeIndex);
  }
  for (const r of got) {
    if (!Number.isInteger(r.id) || !Array.isArray(r.terms) || r.terms.length === 0) fail(`"${query}": result ${JSON.stringify(r)}`);
  }
  const files = fetched.filter((f) => f !== "search/index.json");
  console.log(`"${query}": ${got.length} found, ${files.length} shard(s) fetched, top ${JSON.stringify(got.slice(0, 3).map((r) => r.id))}`);
}
if (wholeCompared < queries.length / 2) fail(`only ${wholeCompared} queries held against the whole index's search`);

function compare(what, got, expected) {
  const ids = got.map((r) => r.id);
  const expectedIds = expected.map((r) => r.id);
  if (!isDeepStrictEqual(ids, expectedIds)) {
    fail(`${what}: ids ${JSON.stringify(ids)}, expected ${JSON.stringify(expectedIds)}`);
    return;
  }
  for (let i = 0; i < got.length; i++) {
    if (Math.abs(got[i].score - expected[i].score) > 1e-9) {
      fail(`${what}: document ${ids[i]} scores ${got[i].score}, expected ${expected[i].score}`);
    }
  }
}

// A word is found in more than one document, and a second word of the same prefix is looked
// up in the shard already loaded.
const found = await shardSearch.search("disk");
if (found.length < 2) fail(`"disk" found ${found.length} documents`);
const fresh = createShardSearch({
  base: site + "/",
  fetchJson: async (url) => (fetched.push(url), JSON.parse(readFileSync(url, "utf8"))),
});
fetched.length = 0;
await fresh.search("disk");
await fresh.search("disks");
if (fetched.length !== 2) fail(`two searches in one shard fetched ${JSON.stringify(fetched)}`);

if (failures.length) {
  for (const message of failures) console.error("FAIL " + message);
  process.exit(1);
}
console.log(`search index check: all ${queries.length} queries as MiniSearch answers them, ${wholeCompared} also as the whole index's own search`);
