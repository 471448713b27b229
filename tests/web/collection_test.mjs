// The collection site in a real browser, as a visitor meets it: the shelf (on a desktop and on
// a phone), its filter and sort, the search for a word one article holds, its result followed
// into the reader (whose canvas must show what the native reader shows after the listing's
// keys), the back button out of the article, a reload with no network served by the service
// worker, the accessibility audit of the shelf, a magazine page and a text edition, and the
// accessibility tree's headings and labels.
//
// node --experimental-websocket collection_test.mjs --site DIR --collection DIR --marziplex BIN
//      --work DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { audit } from "./audit.mjs";
import { launch } from "./cdp.mjs";
import { readPng } from "./png.mjs";
import { canvasPixels, settled } from "./reader_canvas.mjs";
import { serve } from "./serve.mjs";

const { values: options } = parseArgs({ options: { site: { type: "string" },
  collection: { type: "string" }, marziplex: { type: "string" }, work: { type: "string" } } });
const site = path.resolve(options.site);
const work = path.resolve(options.work);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const uniqueWord = "Quokkaquest";

// --- What the native reader shows after a path's keys -----------------------------------------
const scriptNames = { Enter: "enter", Escape: "esc", ArrowDown: "down", ArrowUp: "up",
  ArrowLeft: "left", ArrowRight: "right", Home: "home", End: "end", PageDown: "pgdn",
  PageUp: "pgup" };
function headlessShots(magazine, keyLists) {
  const folder = path.join(work, `native-${path.basename(magazine)}`);
  rmSync(folder, { recursive: true, force: true });
  cpSync(magazine, folder, { recursive: true });
  const script = [];
  keyLists.forEach((keys, i) => {
    script.push(...keys.map((key) => scriptNames[key]), `shot:${path.join(folder, `shot${i}.png`)}`);
  });
  execFileSync(options.marziplex, ["--headless", "-C", folder, "--keys", script.join(" ")],
    { stdio: ["ignore", "inherit", "inherit"] });
  return keyLists.map((_, i) => readPng(path.join(folder, `shot${i}.png`)));
}

async function expectSameAs(page, reference, what) {
  await page.waitFor(settled, 15000, `${what}: the reader to settle`);
  const shown = await page.evaluate(canvasPixels);
  assert.equal(`${shown.width}x${shown.height}`, `${reference.width}x${reference.height}`, what);
  const pixels = Buffer.from(shown.data, "base64");
  let differing = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i] !== reference.rgba[i] || pixels[i + 1] !== reference.rgba[i + 1] ||
        pixels[i + 2] !== reference.rgba[i + 2]) differing++;
  }
  assert.equal(differing, 0, `${what}: ${differing} pixels differ from the native reader's`);
}

// --- The shelf ----------------------------------------------------------------------------------
const shownNames = `[...document.querySelectorAll("#shelf li.magazine")].filter((m) => !m.hidden)
  .map((m) => m.querySelector("h2").textContent)`;
const dataOf = `Object.fromEntries([...document.querySelectorAll("#shelf li.magazine")]
  .map((m) => [m.querySelector("h2").textContent, { first: m.dataset.first, last: m.dataset.last }]))`;
const setControl = (id, value, type) => `(() => { const c = document.getElementById("${id}");
  c.value = ${JSON.stringify(value)}; c.dispatchEvent(new Event("${type}", { bubbles: true })); })()`;
// The shelf's magazines in name order, as the site lists them: two folders with their metadata
// and a zipped one.
const magazines = JSON.parse(readFileSync(path.join(site, "collection.json"), "utf8")).magazines;
const titles = magazines.map((m) => m.title);

async function checkShelf(page, url) {
  await page.navigate(url);
  assert.deepEqual(await page.evaluate(shownNames), titles, "the shelf in name order");
  // Filtering as one types, case aside; a filter that leaves nothing says so.
  await page.evaluate(setControl("shelf-filter", "BULL", "input"));
  assert.deepEqual(await page.evaluate(shownNames), ["Beta Bulletin"]);
  await page.evaluate(setControl("shelf-filter", "no such name", "input"));
  assert.deepEqual(await page.evaluate(shownNames), []);
  assert.match(await page.evaluate(`document.getElementById("shelf-empty").textContent`), /no such name/);
  await page.evaluate(setControl("shelf-filter", "", "input"));
  // Each order against the dates the shelf itself carries; a magazine without dates goes last.
  const dates = await page.evaluate(dataOf);
  const byDate = (field, direction) => [...titles].sort((a, b) =>
    (dates[a][field] === "") - (dates[b][field] === "") ||
    direction * dates[a][field].localeCompare(dates[b][field]));
  for (const [order, expected] of [["name-desc", [...titles].reverse()], ["date", byDate("first", 1)],
    ["date-desc", byDate("last", -1)], ["name", titles]]) {
    await page.evaluate(setControl("shelf-sort", order, "change"));
    assert.deepEqual(await page.evaluate(shownNames), expected, `sorted by ${order}`);
  }
  assert.notDeepEqual(byDate("first", 1), titles, "the fixture's dates do not test the date order");
}

// The shelf's headings and the search's label, as a screen reader finds them.
async function checkTree(page, url) {
  await page.send("Accessibility.enable");
  await page.navigate(url);
  const { nodes } = await page.send("Accessibility.getFullAXTree");
  const named = nodes.filter((n) => !n.ignored && n.name && n.name.value)
    .map((n) => `${n.role.value} ${n.name.value}`);
  for (const title of titles) assert.ok(named.includes(`heading ${title}`), `no heading ${title}:\n${named.join("\n")}`);
  assert.ok(named.includes("searchbox Search the collection"), named.join("\n"));
  assert.ok(named.includes("search") || nodes.some((n) => n.role.value === "search"), "the search landmark");
  assert.ok(named.includes("searchbox Filter by name"), named.join("\n"));
  assert.ok(named.some((line) => line.startsWith("combobox Sort by")), named.join("\n"));
}

// The shelf on a phone: one column as wide as the screen, nothing wider than it, no finding of
// the audit.
async function checkPhoneShelf(page, url) {
  await page.send("Emulation.setDeviceMetricsOverride", { width: 412, height: 915,
    deviceScaleFactor: 2.625, mobile: true });
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await page.navigate(url);
  const layout = await page.evaluate(`(() => {
    const boxes = [...document.querySelectorAll("#shelf li.magazine")].map((m) => m.getBoundingClientRect());
    return { width: innerWidth, scroll: document.documentElement.scrollWidth,
      lefts: boxes.map((b) => Math.round(b.left)), widths: boxes.map((b) => b.width) };
  })()`);
  assert.ok(layout.scroll <= layout.width, `the phone's shelf is ${layout.scroll} wide in ${layout.width}`);
  assert.equal(new Set(layout.lefts).size, 1, "the phone's shelf is not one column");
  assert.ok(layout.widths.every((w) => w >= layout.width * 0.8), "the phone's covers are narrow");
  await audit(page, "the shelf on a phone");
  // Text at twice its size (the browser's text zoom) still fits the phone's width, on the
  // shelf and in a text edition.
  for (const address of [url, `${url}${firstTextEdition(magazines[0].name)}`]) {
    await page.navigate(address);
    const fits = await page.evaluate(`(() => { document.documentElement.style.fontSize = "200%";
      return document.documentElement.scrollWidth <= innerWidth; })()`);
    assert.ok(fits, `${address}: wider than the phone with text at 200%`);
  }
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: false });
  await page.send("Emulation.clearDeviceMetricsOverride");
}

// --- The search, into the reader and back ----------------------------------------------------
async function searchFor(page, words) {
  await page.evaluate(setControl("search-words", words, "input"));
  await page.evaluate(`document.getElementById("search").requestSubmit()`);
  await page.waitFor(`(() => { const r = document.getElementById("search-results");
    return !r.hidden && r.querySelector("h2") !== null &&
      r.querySelector('[aria-busy="true"]') === null; })()`, 10000, `the results for ${words}`);
  return page.evaluate(`(() => { const r = document.getElementById("search-results");
    return { heading: r.querySelector("h2").textContent, live: r.getAttribute("aria-live"),
      items: [...r.querySelectorAll("li")].map((li) => ({ text: li.textContent,
        marked: [...li.querySelectorAll("mark")].map((m) => m.textContent),
        links: [...li.querySelectorAll("a")].map((a) => ({ text: a.textContent, href: a.href })) })) }; })()`);
}

function articleKeys(readerHref) {
  const address = new URL(readerHref);
  const magazine = address.searchParams.get("magazine");
  const listing = JSON.parse(readFileSync(path.join(site, "reader", magazine, "magazine.json"), "utf8"));
  const keys = listing.paths[address.searchParams.get("issue")].articles[address.searchParams.get("article")];
  assert.ok(Array.isArray(keys), `no path for ${readerHref}`);
  return { magazine, keys };
}

async function checkSearchIntoReader(page, server) {
  await page.navigate(server.url);
  const none = await searchFor(page, "xylophonequartz");
  assert.equal(none.heading, "No article holds “xylophonequartz”.");
  assert.equal(none.live, "polite");
  const found = await searchFor(page, uniqueWord.toLowerCase());
  assert.equal(found.items.length, 1, JSON.stringify(found));
  const [result] = found.items;
  assert.deepEqual(result.marked, [uniqueWord], "the matching line's mark");
  // The issue has no title of its own: it is "issue 1" beside the magazine's name, not the
  // magazine's name twice.
  assert.match(result.text, /Beta Bulletin · issue 1/);
  const edition = result.links.find((link) => link.href.endsWith(".html"));
  const reader = result.links.find((link) => link.text === "Read in the reader");
  assert.ok(edition && reader, JSON.stringify(result.links));
  // search.html, the form's target without scripts, searches what its address asks.
  await page.navigate(`${server.url}search.html?q=${uniqueWord}`);
  await page.waitFor(`document.querySelectorAll("#search-results li mark").length === 1`, 10000,
    "the results of search.html?q=");
  // The text edition holds the word too.
  await page.navigate(edition.href);
  assert.match(await page.evaluate("document.querySelector('main article').textContent"), new RegExp(uniqueWord));

  const { magazine, keys } = articleKeys(reader.href);
  const native = headlessShots(path.join(site, "reader", magazine), [keys, ["Escape"]]);
  await page.navigate(reader.href);
  await expectSameAs(page, native[0], "the search's article in the reader");
  assert.match(await page.evaluate(`document.getElementById("screen-layer").textContent`),
    new RegExp(uniqueWord), "the reader's article is not the one found");
  await page.evaluate("history.back()");
  await expectSameAs(page, native[1], "back from the article");
  return { address: reader.href, article: native[0] };
}

// --- Offline ----------------------------------------------------------------------------------
// Both the page and its service worker lose the network, as a visitor's device would.
const workerSessions = new Map();
async function setOffline(browser, page, offline) {
  const conditions = { offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1 };
  await page.send("Network.enable");
  await page.send("Network.emulateNetworkConditions", conditions);
  const { targetInfos } = await browser.send("Target.getTargets");
  for (const target of targetInfos.filter((t) => t.type === "service_worker")) {
    if (!workerSessions.has(target.targetId)) {
      const { sessionId } = await browser.send("Target.attachToTarget", { targetId: target.targetId, flatten: true });
      await browser.send("Network.enable", {}, sessionId);
      workerSessions.set(target.targetId, sessionId);
    }
    await browser.send("Network.emulateNetworkConditions", conditions, workerSessions.get(target.targetId));
  }
}

async function checkOffline(browser, page, server, reader) {
  await page.waitFor(`navigator.serviceWorker.controller !== null`, 10000, "the service worker");
  await setOffline(browser, page, true);
  const asked = server.requests.length;
  await page.navigate(reader.address);
  await expectSameAs(page, reader.article, "the article reloaded offline");
  await page.navigate(server.url);
  assert.deepEqual(await page.evaluate(shownNames), titles, "the shelf offline");
  assert.equal(server.requests.length, asked, `asked the server offline: ${server.requests.slice(asked)}`);
  await setOffline(browser, page, false);
}

// --- The pages' audit -------------------------------------------------------------------------
function firstTextEdition(magazine) {
  const issue = readdirSync(path.join(site, magazine)).filter((n) => /^ISSUE\d{3}$/.test(n)).sort()[0];
  const edition = readdirSync(path.join(site, magazine, issue)).filter((n) => n.endsWith(".html") &&
    n !== "index.html").sort()[0];
  return `${magazine}/${issue}/${edition}`;
}

async function run() {
  const server = await serve(site);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await checkShelf(page, server.url);
    await checkTree(page, server.url);
    // The first visit installs the service worker, which keeps the shelf and the reader.
    await page.waitFor(`navigator.serviceWorker.ready.then(() => true)`, 10000, "the worker to be ready");
    const reader = await checkSearchIntoReader(page, server);
    await checkOffline(browser, page, server, reader);

    assert.deepEqual(titles.slice(0, 2), ["Alpha Monthly", "Beta Bulletin"]);
    assert.equal(magazines.length, 3, "the zipped magazine is not on the shelf");
    await page.navigate(server.url);
    await audit(page, "the shelf");
    await page.navigate(`${server.url}${magazines[0].name}/`);
    await audit(page, "a magazine page");
    await page.navigate(`${server.url}${firstTextEdition(magazines[0].name)}`);
    await audit(page, "a text edition");
    await checkPhoneShelf(page, server.url);
    assert.deepEqual(page.problems.filter((p) => !/favicon\.ico/.test(p)), [],
      "console errors or exceptions in the pages");
  } finally {
    await browser.close();
    await server.close();
  }
}

await run();
console.log("collection test: all passed");
