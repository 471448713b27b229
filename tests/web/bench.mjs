// The web reader's figures, side by side with a blank page in the same headless Chromium:
// page weight, navigation to the title's first frame, CPU while the reader waits on a menu,
// the renderer's memory, and the time from a key to the changed canvas; then, on phones,
// tablets and desktops with the scaling rule's resample on, the key to frame figure again and
// what the page does while the reader waits (frames drawn, waits ended: none).
// node --experimental-websocket bench.mjs SITE_DIR
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { launch } from "./cdp.mjs";
import { serve } from "./serve.mjs";

const site = path.resolve(process.argv[2] || "build/web/site");
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS || 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Nearest-rank percentile.
const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.max(0, Math.ceil(p / 100 * values.length) - 1)];

function folderBytes(folder) {
  let total = 0;
  for (const name of readdirSync(folder)) {
    const file = path.join(folder, name);
    total += statSync(file).isDirectory() ? folderBytes(file) : statSync(file).size;
  }
  return total;
}

// CPU seconds of every process of the browser (browser, renderers, GPU, utilities).
async function cpuSeconds(browser) {
  const { processInfo } = await browser.send("SystemInfo.getProcessInfo");
  return processInfo.reduce((sum, p) => sum + p.cpuTime, 0);
}
// Memory of the browser's renderer processes, in MB: resident, and private to them (what
// Chrome's task manager calls the memory footprint; resident memory also counts the pages of
// shared libraries a renderer happens to touch).
async function rendererMegabytes(browser) {
  const { processInfo } = await browser.send("SystemInfo.getProcessInfo");
  let resident = 0, own = 0;
  for (const p of processInfo.filter((info) => info.type === "renderer")) {
    const rollup = readFileSync(`/proc/${p.id}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(rollup)[1]);
    resident += field("Rss");
    own += field("Private_Clean") + field("Private_Dirty");
  }
  return { resident: resident / 1024, own: own / 1024 };
}
async function idleCpu(browser) {
  const before = await cpuSeconds(browser);
  const start = Date.now();
  await sleep(idleSeconds * 1000);
  return (await cpuSeconds(browser) - before) / ((Date.now() - start) / 1000) * 100;
}

const settled = `(() => { const s = window.marziplexStats;
  return s && s.frames > 0 && s.queued === 0 && performance.now() - s.lastPresent > 250; })()`;

// The figures of a page left to itself in a browser of its own: its CPU over the idle time
// and the renderers' memory (one navigation only, so that no earlier page is kept alive).
async function idleFigures(url, prepare) {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.navigate(url);
    await prepare(page);
    await sleep(3000);  // the browser's own start-up work is over by then
    return { cpu: await idleCpu(browser), memory: await rendererMegabytes(browser) };
  } finally {
    await browser.close();
  }
}

async function measureReader(url) {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const firstFrames = [], titleFrames = [];
    for (let run = 0; run < 7; run++) {
      await page.navigate(url + `?run=${run}`);
      await page.waitFor(settled, 10000, "the title screen");
      firstFrames.push(await page.evaluate("window.marziplexStats.firstFrame"));
      // Nothing was pressed: the last frame presented is the finished title screen.
      titleFrames.push(await page.evaluate("window.marziplexStats.lastPresent"));
    }
    await page.press("Enter");
    await page.waitFor(settled);
    await page.evaluate("window.marziplexStats.keyToFrame = []; window.marziplexStats.keyToText = []");
    for (let i = 0; i < 20; i++) {
      await page.press(i % 2 === 0 ? "ArrowDown" : "ArrowUp");
      await page.waitFor(settled);
    }
    const keyToFrame = await page.evaluate("window.marziplexStats.keyToFrame");
    const keyToText = await page.evaluate("window.marziplexStats.keyToText");
    return { firstFrame: median(firstFrames), titleFrame: median(titleFrames), keyToFrame,
      keyToText };
  } finally {
    await browser.close();
  }
}

const screens = [
  { name: "phone 412x915@2.625", width: 412, height: 915, density: 2.625, mobile: true },
  { name: "tablet 768x1024@2", width: 768, height: 1024, density: 2, mobile: true },
  { name: "laptop 1280x720@1.5", width: 1280, height: 720, density: 1.5 },
  { name: "desktop 1920x1080@1", width: 1920, height: 1080, density: 1 },
  { name: "1024x768@1 ?mode=105", width: 1024, height: 768, density: 1, query: "?mode=105" },
];
// Per screen: the fit chosen, key -> changed canvas over 40 keys on a menu, and the frames
// drawn and waits ended in 3 s of waiting.
async function measureScreens(url) {
  const browser = await launch();
  const results = [];
  try {
    const page = await browser.newPage();
    for (const screen of screens) {
      await page.send("Emulation.setDeviceMetricsOverride", { width: screen.width,
        height: screen.height, deviceScaleFactor: screen.density, mobile: Boolean(screen.mobile) });
      await page.navigate(url + (screen.query || ""));
      await page.waitFor(settled, 10000, "the title screen");
      await page.press("Enter");
      await page.waitFor(settled);
      await page.evaluate("window.marziplexStats.keyToFrame = []");
      for (let i = 0; i < 40; i++) {
        await page.press(i % 2 === 0 ? "ArrowDown" : "ArrowUp");
        await page.waitFor(settled);
      }
      const stats = await page.evaluate("window.marziplexStats");
      await sleep(3000);
      const after = await page.evaluate("window.marziplexStats");
      results.push({ screen, fit: stats.fit, keyToFrame: stats.keyToFrame,
        frames: after.frames - stats.frames, waits: after.waits - stats.waits });
    }
  } finally {
    await browser.close();
  }
  return results;
}

const here = path.dirname(new URL(import.meta.url).pathname);
const server = await serve(site, { extra: { "/blank.html": path.join(here, "blank.html"),
  "/canvas.html": path.join(here, "canvas.html") } });
try {
  const weight = ["marziplex.js", "marziplex.wasm"].reduce((sum, name) =>
    sum + statSync(path.join(site, name)).size, 0);
  const whole = folderBytes(site);
  const blank = await idleFigures(server.url + "blank.html", async () => {});
  let canvasDrawn = 0;
  const canvas = await idleFigures(server.url + "canvas.html", async (page) => {
    canvasDrawn = await page.evaluate("window.drawnAt");
  });
  const waiting = await idleFigures(server.url, async (page) => {
    await page.waitFor(settled, 10000, "the title screen");
    await page.press("Enter");  // the first issue's menu: the reader waits there
    await page.waitFor(settled);
  });
  const reader = { ...await measureReader(server.url), cpu: waiting.cpu, memory: waiting.memory };
  const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
  const rows = [
    ["figure", "ours", "blank page", "bare canvas page", "goal", "emulator in the page"],
    ["js + wasm", kb(weight), "", "", "under 600 KB", "2.28 MB"],
    ["whole site with the demo", kb(whole), "", "", "", ""],
    ["navigation -> first frame", `${reader.firstFrame.toFixed(0)} ms`, "",
      `${canvasDrawn.toFixed(0)} ms`, "under 150 ms", "644 ms"],
    ["navigation -> title complete", `${reader.titleFrame.toFixed(0)} ms`, "", "", "", ""],
    [`CPU waiting on a menu (${idleSeconds} s)`, `${reader.cpu.toFixed(2)}% of a core`,
      `${blank.cpu.toFixed(2)}%`, `${canvas.cpu.toFixed(2)}%`, `within 0.5% (${(reader.cpu - blank.cpu).toFixed(2)}%)`,
      "119% of a core"],
    ["renderer memory, private", `${reader.memory.own.toFixed(0)} MB`,
      `${blank.memory.own.toFixed(0)} MB`, `${canvas.memory.own.toFixed(0)} MB`,
      `within 40 MB (${(reader.memory.own - blank.memory.own).toFixed(0)} MB)`, ""],
    ["renderer memory, resident", `${reader.memory.resident.toFixed(0)} MB`,
      `${blank.memory.resident.toFixed(0)} MB`, `${canvas.memory.resident.toFixed(0)} MB`,
      `within 40 MB (${(reader.memory.resident - blank.memory.resident).toFixed(0)} MB)`,
      "301 MB (blank 120 MB)"],
    ["key -> changed canvas", `median ${median(reader.keyToFrame).toFixed(1)} ms, ` +
      `max ${Math.max(...reader.keyToFrame).toFixed(1)} ms`, "", "", "within 16.7 ms", "55 ms"],
    ["key -> text layer", `median ${median(reader.keyToText).toFixed(1)} ms, ` +
      `max ${Math.max(...reader.keyToText).toFixed(1)} ms`, "", "", "within 16.7 ms", ""],
  ];
  const print = (table) => {
    const widths = table[0].map((_, c) => Math.max(...table.map((r) => r[c].length)));
    for (const row of table) console.log(row.map((cell, c) => cell.padEnd(widths[c])).join(" | "));
  };
  print(rows);
  console.log("");
  const screenRows = [["screen", "canvas (device pixels)", "scale", "resampled",
    "key -> frame p50 / p99 / max", "while waiting 3 s: frames, waits ended", "goal"]];
  for (const result of await measureScreens(server.url)) {
    const keys = result.keyToFrame;
    screenRows.push([result.screen.name, `${result.fit.width}x${result.fit.height}`,
      String(result.fit.scale), String(result.fit.resampled),
      `${median(keys).toFixed(1)} / ${percentile(keys, 99).toFixed(1)} / ` +
      `${Math.max(...keys).toFixed(1)} ms`, `${result.frames}, ${result.waits}`,
      "p99 within 16.7 ms, 0 and 0"]);
  }
  print(screenRows);
} finally {
  await server.close();
}
