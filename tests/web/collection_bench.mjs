// The collection site's figures, in headless Chromium: the shelf's weight and first paint, the
// first search (the bytes it downloads, the time from its shards being in to the results
// shown), and a deep link's first frame of the article against the reader's own first frame
// without one. Prints figures and the goals beside them; asserts nothing.
//
// node --experimental-websocket collection_bench.mjs SITE-URL-OR-FOLDER [--word WORD] [--runs N]
import { existsSync } from "node:fs";
import { parseArgs } from "node:util";
import { launch } from "./cdp.mjs";
import { serve } from "./serve.mjs";

const { values: options, positionals } = parseArgs({ allowPositionals: true, options: {
  word: { type: "string", default: "reader" }, runs: { type: "string", default: "5" } } });
if (positionals.length !== 1) {
  console.error("usage: collection_bench.mjs SITE-URL-OR-FOLDER [--word WORD] [--runs N]");
  process.exit(64);
}
const runs = Math.max(1, Number(options.runs) || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

const resourceBytes = (since) => `performance.getEntriesByType("resource")
  .filter((e) => e.startTime >= ${since}).reduce((sum, e) => sum + e.encodedBodySize, 0)`;
const settled = `(() => { const s = window.marziplexStats;
  return s && s.frames > 0 && s.queued === 0 && !s.fetching && performance.now() - s.lastPresent > 250; })()`;

// A fresh tab for each measure, with the network's cache and the service worker left out, so
// that every run is a first visit.
async function freshPage(browser) {
  const page = await browser.newPage();
  await page.send("Network.enable");
  await page.send("Network.setCacheDisabled", { cacheDisabled: true });
  await page.send("Network.setBypassServiceWorker", { bypass: true });
  return page;
}

async function shelf(browser, url) {
  const page = await freshPage(browser);
  await page.navigate(url);
  await new Promise((r) => setTimeout(r, 300));  // the images the shelf shows at once
  return page.evaluate(`(() => {
    const navigation = performance.getEntriesByType("navigation")[0];
    const paints = Object.fromEntries(performance.getEntriesByType("paint").map((p) => [p.name, p.startTime]));
    const resources = performance.getEntriesByType("resource");
    return { bytes: navigation.encodedBodySize + resources.reduce((sum, e) => sum + e.encodedBodySize, 0),
      files: resources.length + 1, paint: paints["first-paint"], contentful: paints["first-contentful-paint"] };
  })()`);
}

async function search(browser, url, word) {
  const page = await freshPage(browser);
  await page.navigate(url);
  await page.evaluate(`(() => { document.getElementById("search-words").value = ${JSON.stringify(word)};
    document.getElementById("search").requestSubmit(); })()`);
  await page.waitFor("window.marziplexSearchStats.lines !== null", 30000, "the results");
  const figures = await page.evaluate(`(() => { const s = window.marziplexSearchStats;
    return { started: s.started, shardsLoaded: s.shardsLoaded, ranked: s.ranked, shown: s.shown, lines: s.lines,
      results: document.querySelectorAll("#search-results li").length,
      reader: (document.querySelector("#search-results a.reader-link") || {}).href || null }; })()`);
  figures.bytes = await page.evaluate(resourceBytes(figures.started - 1));
  await page.send("Target.closeTarget", { targetId: page.targetId });
  return figures;
}

async function firstFrames(browser, address, deepLink) {
  const page = await freshPage(browser);
  await page.navigate(address);
  await page.waitFor(deepLink ? "window.marziplexStats.deepLinkFrame !== undefined" : settled,
    15000, deepLink ? "the article" : "the reader's first frame");
  const stats = await page.evaluate(`(() => { const s = window.marziplexStats;
    return { first: s.firstFrame, article: s.deepLinkFrame }; })()`);
  await page.send("Target.closeTarget", { targetId: page.targetId });
  return stats;
}

async function run() {
  const target = positionals[0];
  const server = /^https?:/.test(target) ? null : existsSync(target) ? await serve(target) : null;
  if (!server && !/^https?:/.test(target)) throw new Error(`${target}: no such folder`);
  const url = server ? server.url : target.endsWith("/") ? target : target + "/";
  const browser = await launch();
  try {
    const shelves = [];
    for (let i = 0; i < runs; i++) shelves.push(await shelf(browser, url));
    const s = shelves.at(-1);
    console.log(`shelf: ${kb(s.bytes)} in ${s.files} files before any search; ` +
      `first paint ${median(shelves.map((x) => x.paint)).toFixed(0)} ms, first contentful paint ` +
      `${median(shelves.map((x) => x.contentful)).toFixed(0)} ms (median of ${runs})`);

    const searches = [];
    for (let i = 0; i < runs; i++) searches.push(await search(browser, url, options.word));
    const first = searches[0];
    console.log(`search "${options.word}": ${first.results} results shown; first search downloaded ` +
      `${kb(first.bytes)} (goal < 1024 KB)`);
    console.log(`  shards in -> ranked ${median(searches.map((x) => x.ranked - x.shardsLoaded)).toFixed(1)} ms, ` +
      `shards in -> results shown ${median(searches.map((x) => x.shown - x.shardsLoaded)).toFixed(1)} ms ` +
      `(goal < 50 ms), their matching lines ${median(searches.map((x) => x.lines - x.shardsLoaded)).toFixed(1)} ms, ` +
      `whole search ${median(searches.map((x) => x.lines - x.started)).toFixed(1)} ms`);

    if (!first.reader) return console.log("deep link: no result with a reader link to follow");
    const plain = new URL(first.reader);
    plain.search = `?magazine=${plain.searchParams.get("magazine")}`;
    const plainRuns = [], linkedRuns = [];
    for (let i = 0; i < runs; i++) {
      plainRuns.push(await firstFrames(browser, plain.href, false));
      linkedRuns.push(await firstFrames(browser, first.reader, true));
    }
    const plainFirst = median(plainRuns.map((x) => x.first));
    const articleFirst = median(linkedRuns.map((x) => x.article));
    console.log(`deep link ${first.reader.replace(url, "")}:`);
    console.log(`  reader's own first frame ${plainFirst.toFixed(0)} ms, the article's first frame ` +
      `${articleFirst.toFixed(0)} ms: ${(articleFirst - plainFirst).toFixed(0)} ms later (goal < 300 ms); ` +
      `within the deep link's own run ${median(linkedRuns.map((x) => x.article - x.first)).toFixed(0)} ms`);
  } finally {
    await browser.close();
    if (server) await server.close();
  }
}

await run();
