// The reader in a real browser: the published site served on 127.0.0.1 and opened in headless
// Chromium. Its canvas must show exactly what the headless host's PNGs show, keys must work
// through the menus, an article and the wave, and magazines named by ?magazine= (one without
// its index, one without its font) must behave as the native reader does.
//
// node --experimental-websocket browser_test.mjs --site DIR --marziplex BIN --work DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync }
  from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { launch } from "./cdp.mjs";
import { checkEnding, checkFailures, checkPageControls } from "./page_controls.mjs";
import { checkPhone } from "./phone.mjs";
import { checkScreenWords } from "./screen_words.mjs";
import { checkAudit } from "./audit.mjs";
import { checkLazyLoading } from "./lazy.mjs";
import { addPaths, checkDeepLinks, deepLinkSteps } from "./deep_link.mjs";
import { differencePng, readPng } from "./png.mjs";
import { canvasPixels, settled } from "./reader_canvas.mjs";
import { serve } from "./serve.mjs";

const { values: options } = parseArgs({ options: {
  site: { type: "string" }, marziplex: { type: "string" }, work: { type: "string" } } });
const work = path.resolve(options.work);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const siteMagazine = path.join(options.site, "magazine");

// --- Fixtures: magazines made from the published one ---------------------------------------
function listing(folder) {
  const files = readdirSync(folder).filter((name) => name !== "magazine.json").sort()
    .map((name) => ({ name, size: statSync(path.join(folder, name)).size }));
  writeFileSync(path.join(folder, "magazine.json"), JSON.stringify({ files }));
}
function fixture(name, leaveOut) {
  const folder = path.join(work, "fixtures", name);
  cpSync(siteMagazine, folder, { recursive: true });
  for (const file of leaveOut) rmSync(path.join(folder, file));
  listing(folder);
  return folder;
}
fixture("fresh", ["MRZ.IDX"]);
fixture("nofont", ["FONT.DAT"]);
// The published magazine zipped by Debian's zip, in a folder of its own inside the archive.
cpSync(siteMagazine, path.join(work, "zip", "mag"), { recursive: true });
execFileSync("zip", ["-q", "-r", path.join(work, "fixtures", "demo.zip"), "mag"],
  { cwd: path.join(work, "zip") });

// A title picture of black and white emulated pixels, 600x100 as the demo's, on the demo's
// palette (which the font and the furniture need) with two entries made black and white.
function checkerboardTitle(folder) {
  const original = readFileSync(path.join(folder, "marziple.pcx"));
  const palette = Buffer.from(original.subarray(original.length - 768));
  palette.set([0, 0, 0], 16 * 3);
  palette.set([255, 255, 255], 17 * 3);
  const width = 600, height = 100;
  const header = Buffer.alloc(128);
  header.set([10, 5, 1, 8]);
  header.writeUInt16LE(width - 1, 8);
  header.writeUInt16LE(height - 1, 10);
  header[65] = 1;
  header.writeUInt16LE(width, 66);
  header.writeUInt16LE(1, 68);
  const body = Buffer.alloc(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) body[y * width + x] = (x + y) % 2 ? 17 : 16;
  }
  writeFileSync(path.join(folder, "marziple.pcx"), Buffer.concat([header, body, Buffer.from([12]),
    palette]));
  listing(folder);
}
const checkerboard = fixture("checkerboard", []);
const largeMagazine = fixture("large", []);
checkerboardTitle(checkerboard);
addPaths(fixture("linked", []));

// --- What the native reader shows: the headless host's pictures -----------------------------
const steps = [
  { name: "title" },
  { name: "issue menu", keys: ["Enter"] },
  { name: "submenu", keys: ["ArrowDown", "Enter"] },
  { name: "article", keys: ["Enter"] },
  { name: "page down", keys: ["PageDown"] },
  { name: "wave", keys: ["F7", "F2", "F9", "F4", "F8", "F1", "F6", "F2", "F7", "F4"], animates: true },
  { name: "wave ended", keys: ["Escape"] },
  { name: "submenu closed", keys: ["Escape"] },
  { name: "back at the title", keys: ["Escape"] },
];
const scriptNames = { Enter: "enter", Escape: "esc", ArrowDown: "down", ArrowUp: "up",
  PageDown: "pgdn", PageUp: "pgup" };
function headlessShots(mode, stepList, magazine = siteMagazine) {
  const folder = path.join(work, `native-${mode || "default"}-${path.basename(magazine)}`);
  cpSync(magazine, folder, { recursive: true });
  const script = [];
  stepList.forEach((step, i) => {
    for (const key of step.keys || []) script.push(scriptNames[key] || key.toLowerCase());
    if (step.animates) script.push("wait:300");
    script.push(`shot:${path.join(folder, `step${i}.png`)}`);
  });
  execFileSync(options.marziplex, ["--headless", "-C", folder, "--keys", script.join(" "),
    ...(mode ? [mode] : [])], { stdio: ["ignore", "inherit", "inherit"] });
  return stepList.map((_, i) => readPng(path.join(folder, `step${i}.png`)));
}

// --- The page ---------------------------------------------------------------------------------
const colourAt = (rgba, i) => "#" + [0, 1, 2].map((c) =>
  rgba[i * 4 + c].toString(16).padStart(2, "0")).join("").toUpperCase();

// The canvas shows what the native reader's PNG shows. On a difference the message names the
// first differing pixel and both colours, and a difference picture goes to the work folder.
async function expectSameAs(page, reference, what) {
  await page.waitFor(settled, 10000, `${what}: the reader to settle`);
  const shown = await page.evaluate(canvasPixels);
  assert.equal(`${shown.width}x${shown.height}`, `${reference.width}x${reference.height}`, what);
  const pixels = Buffer.from(shown.data, "base64");
  let differing = 0, first = -1;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i] !== reference.rgba[i] || pixels[i + 1] !== reference.rgba[i + 1] ||
        pixels[i + 2] !== reference.rgba[i + 2]) {
      if (first < 0) first = i / 4;
      differing++;
    }
  }
  if (differing === 0) return;
  const picture = path.join(work, `${what.replace(/[^A-Za-z0-9]+/g, "-")}-diff.png`);
  writeFileSync(picture, differencePng(shown.width, shown.height, reference.rgba, pixels));
  assert.fail(`${what}: ${differing} pixels differ from the native reader's; the first at ` +
    `(${first % shown.width}, ${Math.floor(first / shown.width)}): native ` +
    `${colourAt(reference.rgba, first)}, page ${colourAt(pixels, first)}\n` +
    `difference picture: ${picture}`);
}

async function expectAnimating(page, what) {
  const before = await page.evaluate("window.marziplexStats.frames");
  const first = (await page.evaluate(canvasPixels)).data;
  await new Promise((r) => setTimeout(r, 400));
  const after = await page.evaluate("window.marziplexStats.frames");
  const second = (await page.evaluate(canvasPixels)).data;
  assert.ok(after - before >= 5, `${what}: only ${after - before} frames in 400 ms`);
  assert.notEqual(first, second, `${what}: the canvas did not change`);
}

// --- The picture as shown: the visible canvas against the pixel-art resample ------------------
const shownPixels = `(() => {
  const c = document.getElementById("screen");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let s = "";
  for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  window.shownData = btoa(s);
  return { width: c.width, height: c.height, cssWidth: c.getBoundingClientRect().width,
    cssHeight: c.getBoundingClientRect().height, room: document.getElementById("stage")
      .getBoundingClientRect().toJSON(), fit: window.marziplexStats.fit,
    length: window.shownData.length };
})()`;
// The visible canvas's pixels, fetched in pieces: one message of a phone's canvas is too large
// for the debugging connection.
async function readShown(page) {
  const shown = await page.evaluate(shownPixels);
  let data = "";
  for (let at = 0; at < shown.length; at += 1 << 20) {
    data += await page.evaluate(`window.shownData.slice(${at}, ${at + (1 << 20)})`);
  }
  return { shown, pixels: Buffer.from(data, "base64") };
}

// Each output pixel along an axis: the source pixels it covers and the share of each.
function areaTaps(source, output) {
  const taps = [];
  for (let o = 0; o < output; o++) {
    const begin = o * source, end = (o + 1) * source, list = [];
    for (let i = Math.floor(begin / output); i < source && i * output < end; i++) {
      const covered = Math.min(end, (i + 1) * output) - Math.max(begin, i * output);
      if (covered > 0) list.push([i, covered / source]);
    }
    taps.push(list);
  }
  return taps;
}
// The frame enlarged by whole pixels and averaged by area to width x height, as RGB floats.
function areaResample(frame, width, height) {
  const across = areaTaps(frame.width, width), down = areaTaps(frame.height, height);
  const rows = new Float64Array(width * frame.height * 3);
  for (let y = 0; y < frame.height; y++) {
    for (let x = 0; x < width; x++) {
      for (const [i, share] of across[x]) {
        for (let c = 0; c < 3; c++) rows[(y * width + x) * 3 + c] += frame.rgba[(y * frame.width + i) * 4 + c] * share;
      }
    }
  }
  const out = new Float64Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (const [i, share] of down[y]) {
      for (let k = 0; k < width * 3; k++) out[y * width * 3 + k] += rows[i * width * 3 + k] * share;
    }
  }
  return out;
}
function nearestResample(frame, width, height) {
  const out = new Float64Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const from = (Math.floor(y * frame.height / height) * frame.width + Math.floor(x * frame.width / width)) * 4;
      for (let c = 0; c < 3; c++) out[(y * width + x) * 3 + c] = frame.rgba[from + c];
    }
  }
  return out;
}
function meanError(pixels, want) {
  let sum = 0;
  for (let i = 0, k = 0; k < want.length; i += 4, k += 3) {
    for (let c = 0; c < 3; c++) sum += Math.abs(pixels[i + c] - want[k + c]);
  }
  return sum / want.length;
}
// Every emulated pixel of the checkerboard title (600x100 at 20,20 of a 640-wide frame) is
// resolved: on the device row through each emulated row's middle, some device pixel within each
// emulated column shows that pixel's own colour at least about half.
function unresolvedPixels(shown, pixels, frame) {
  const left = (frame.width - 600) / 2;
  let unresolved = 0;
  for (let row = 20; row < 120; row++) {
    const y = Math.floor((row + 0.5) * shown.height / frame.height);
    for (let column = left; column < left + 600; column++) {
      const white = (column - left + row - 20) % 2 === 1;
      const first = Math.floor(column * shown.width / frame.width);
      const end = Math.max(first + 1, Math.ceil((column + 1) * shown.width / frame.width));
      let strongest = 0;
      for (let x = first; x < end; x++) {
        const level = pixels[(y * shown.width + x) * 4 + 1];
        strongest = Math.max(strongest, white ? level : 255 - level);
      }
      if (strongest < 115) unresolved++;
    }
  }
  return unresolved;
}

const screenText = "document.getElementById('screen-text').textContent";
const statusText = "document.getElementById('status').textContent";

async function run() {
  const server = await serve(options.site, { extra: { "/fixtures/": path.join(work, "fixtures") } });
  const browser = await launch();
  const problems = [];
  try {
    const page = await browser.newPage();

    // 640x480 through the menus, an article, the wave and back.
    const native = headlessShots(null, steps);
    await page.navigate(server.url);
    for (const [i, step] of steps.entries()) {
      for (const key of step.keys || []) await page.press(key);
      if (step.animates) await expectAnimating(page, step.name);
      else await expectSameAs(page, native[i], step.name);
    }

    // The screenshot button saves the frame as it is: the native reader's picture again.
    const downloads = path.join(work, "downloads");
    mkdirSync(downloads);
    await browser.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.evaluate(`document.getElementById("shot").click()`);
    const deadline = Date.now() + 10000;
    let saved = [];
    while (saved.length === 0 && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 50));
      saved = readdirSync(downloads).filter((name) => /^marziplex-\d{8}-\d{6}\.png$/.test(name));
    }
    assert.equal(saved.length, 1, "the screenshot was not saved as marziplex-DATE-TIME.png");
    const shot = readPng(path.join(downloads, saved[0]));
    assert.equal(Buffer.compare(shot.rgba, native.at(-1).rgba), 0, "the screenshot differs");

    // A larger mode.
    const large = headlessShots("$103", steps.slice(0, 2));
    await page.navigate(server.url + "?mode=103");
    await expectSameAs(page, large[0], "title in 800x600");
    await page.press("Enter");
    await expectSameAs(page, large[1], "issue menu in 800x600");

    // Deep links into an article and a menu, and back.
    await checkDeepLinks(page, server.url, native[0], headlessShots(null, deepLinkSteps), expectSameAs);

    // A magazine without its index: the first start's report on the text screen, a click goes
    // on to the title as a key would; the index it made is kept, so a reload goes straight to the title.
    await page.navigate(server.url + "?magazine=fixtures/fresh");
    await page.waitFor(`${screenText}.includes("Press any key to continue...")`, 10000,
      "the first-start prompt");
    assert.match(await page.evaluate(screenText), /MRZ\.IDX not found\./);
    await page.click(300, 200);
    await expectSameAs(page, native[0], "title after the first start");
    await page.navigate(server.url + "?magazine=fixtures/fresh");
    await expectSameAs(page, native[0], "title after a reload, from the kept index");
    // The index is kept under a digest of the listing: a magazine that loses an issue starts
    // with a fresh scan, and only its newest index is kept.
    rmSync(path.join(work, "fixtures", "fresh", "ISSUE002.MRZ"));
    listing(path.join(work, "fixtures", "fresh"));
    await page.navigate(server.url + "?magazine=fixtures/fresh");
    await page.waitFor(`${screenText}.includes("Press any key to continue...")`, 10000,
      "a fresh scan of the changed magazine");
    await page.click(300, 200);
    await page.waitFor(settled, 10000, "the changed magazine's title");
    const kept = await page.evaluate(`new Promise((resolve) => {
      indexedDB.open("marziplex", 1).onsuccess = (event) => { const request = event.target.result
        .transaction("index").objectStore("index").getAllKeys();
        request.onsuccess = () => resolve(request.result.filter((k) => k.includes("/fresh/"))); };
    })`);
    assert.deepEqual(kept, [await page.evaluate("window.marziplexStats.indexKey")]);
    // The digest names the files and their sizes, in any order, and never the index itself.
    const digest = (files) => page.evaluate(`window.marziplexIndex.listingDigest(${JSON.stringify(files)})`);
    const base = await digest([{ name: "ISSUE001.MRZ", size: 10 }, { name: "FONT.DAT", size: 5 }]);
    for (const [files, same] of [
      [[{ name: "FONT.DAT", size: 5 }, { name: "ISSUE001.MRZ", size: 10 }], true],
      [[{ name: "ISSUE001.MRZ", size: 10 }, { name: "FONT.DAT", size: 5 }, { name: "MRZ.IDX", size: 9 }], true],
      [[{ name: "ISSUE001.MRZ", size: 11 }, { name: "FONT.DAT", size: 5 }], false],
      [[{ name: "ISSUE002.MRZ", size: 10 }, { name: "FONT.DAT", size: 5 }], false],
    ]) assert.equal(await digest(files) === base, same, JSON.stringify(files));

    // A published .zip, read in the page.
    await page.navigate(server.url + "?magazine=fixtures/demo.zip");
    await expectSameAs(page, native[0], "title from a published .zip");
    await page.press("Enter");
    await expectSameAs(page, native[1], "issue menu from a published .zip");

    // A magazine without its font: the fatal message on the page's text screen.
    await page.navigate(server.url + "?magazine=fixtures/nofont");
    await page.waitFor("window.marziplexStats.ended !== null", 10000, "the reader to end");
    const text = await page.evaluate(screenText);
    assert.match(text, /Errorcode: 7/);
    assert.match(text, /Could not find FONT\.DAT/);
    assert.match(await page.evaluate(statusText), /exit status 1/);

    // A video card the reader does not have: the host's own message, naming the cards there are,
    // stays on the page with the exit status.
    await page.navigate(server.url + "?card=nonsense");
    await page.waitFor("window.marziplexStats.ended !== null", 10000, "the reader to refuse the card");
    const refusal = await page.evaluate(statusText);
    assert.match(refusal, /unknown video card "nonsense" \(known: vbe2, vbe12, vbe3, split, vbe2-1mb\)/);
    assert.match(refusal, /\(exit status 64\)/);

    // A folder of one's own, through the page's folder picker, replacing the running reader.
    await page.navigate(server.url + "?mode=103");
    await page.waitFor(settled, 10000, "the demo's title");
    const { root } = await page.send("DOM.getDocument");
    const { nodeId } = await page.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#folder" });
    // A folder input takes the folder itself; the page sees its files as "magazine/NAME".
    await page.send("DOM.setFileInputFiles", { nodeId, files: [path.resolve(siteMagazine)] });
    await page.waitFor(`window.marziplexStats.magazine === "local:magazine"`, 10000,
      "the picked folder's reader to start");
    await expectSameAs(page, large[0], "title of a picked folder");
    // And a .zip of one's own through the .zip picker.
    const archive = await page.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#archive" });
    await page.send("DOM.setFileInputFiles", { nodeId: archive.nodeId,
      files: [path.join(work, "fixtures", "demo.zip")] });
    await page.waitFor(`window.marziplexStats.magazine === "local:demo.zip"`, 10000,
      "the picked .zip's reader to start");
    await expectSameAs(page, large[0], "title of a picked .zip");

    // Alt+Enter fills the screen and gives it back; the reader never sees the key.
    await page.press("Enter", 1);
    await page.waitFor("document.fullscreenElement !== null", 5000, "fullscreen");
    await page.press("Enter", 1);
    await page.waitFor("document.fullscreenElement === null", 5000, "the end of fullscreen");
    await expectSameAs(page, large[0], "title after Alt+Enter");

    // With whole pixels asked for, the canvas keeps a whole number of device pixels per
    // emulated pixel as the window changes. (800x600, as the address asks for mode 103.)
    await page.evaluate(`document.getElementById("whole-pixels").click()`);
    for (const [width, height, scale] of [[1700, 1300, 2], [900, 700, 1], [2500, 1900, 3]]) {
      await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1,
        mobile: false });
      await page.waitFor(`document.getElementById("screen").style.width === "${800 * scale}px"`,
        5000, `scale ${scale} in a ${width}x${height} window`);
    }
    await page.evaluate(`document.getElementById("whole-pixels").click()`);
    await page.send("Emulation.clearDeviceMetricsOverride");

    // Phones, tablets and desktops by the scaling rule, on the checkerboard title: the figures,
    // side by side, and on the phone and the tablet the width used and every pixel resolved.
    const screens = [
      { name: "phone 412x915@2.625", width: 412, height: 915, density: 2.625, mobile: true },
      { name: "tablet 768x1024@2", width: 768, height: 1024, density: 2, mobile: true },
      { name: "laptop 1280x720@1.5", width: 1280, height: 720, density: 1.5 },
      { name: "desktop 1920x1080@1", width: 1920, height: 1080, density: 1 },
      { name: "1024x768@1 ?mode=105", width: 1024, height: 768, density: 1, mode: "105" },
    ];
    const titles = { "": headlessShots(null, steps.slice(0, 1), checkerboard)[0],
      105: headlessShots("$105", steps.slice(0, 1), checkerboard)[0] };
    console.log("screen                  canvas     scale  resampled  width used  " +
      "limiting side  mean error  nearest-pixel error");
    for (const screen of screens) {
      await page.send("Emulation.setDeviceMetricsOverride", { width: screen.width,
        height: screen.height, deviceScaleFactor: screen.density, mobile: Boolean(screen.mobile) });
      await page.send("Emulation.setTouchEmulationEnabled", { enabled: Boolean(screen.mobile) });
      await page.navigate(`${server.url}?magazine=fixtures/checkerboard` +
        (screen.mode ? `&mode=${screen.mode}` : ""));
      const frame = titles[screen.mode || ""];
      await page.waitFor(settled, 10000, `${screen.name}: the title`);
      const { shown, pixels } = await readShown(page);
      const error = meanError(pixels, areaResample(frame, shown.width, shown.height));
      const nearest = meanError(pixels, nearestResample(frame, shown.width, shown.height));
      const widthUsed = shown.cssWidth / screen.width;
      const side = Math.max(shown.cssWidth / shown.room.width, shown.cssHeight / shown.room.height);
      console.log(`${screen.name.padEnd(24)}${`${shown.width}x${shown.height}`.padEnd(11)}` +
        `${String(shown.fit.scale).padEnd(7)}${String(shown.fit.resampled).padEnd(11)}` +
        `${(widthUsed * 100).toFixed(1).padStart(9)}%  ${(side * 100).toFixed(1).padStart(12)}%` +
        `  ${error.toFixed(2).padStart(10)}  ${nearest.toFixed(2).padStart(19)}`);
      assert.ok(side >= 0.9 || !shown.fit.resampled, `${screen.name}: ${side} of the limiting side`);
      assert.ok(error <= nearest + 0.01, `${screen.name}: mean error ${error} above nearest ${nearest}`);
      if (screen.mobile) {
        assert.ok(widthUsed >= 0.9, `${screen.name}: the picture uses ${widthUsed} of the width`);
        assert.equal(unresolvedPixels(shown, pixels, frame), 0,
          `${screen.name}: emulated pixels of the checkerboard were not resolved`);
      }
    }
    await page.send("Emulation.setTouchEmulationEnabled", { enabled: false });
    await page.send("Emulation.clearDeviceMetricsOverride");

    // A phone with touch only, into an article and back.
    const touchSteps = [...steps.slice(0, 5), { name: "article closed", keys: ["Escape"] },
      { name: "submenu closed", keys: ["Escape"] }];
    await checkPhone(page, server.url, headlessShots(null, touchSteps), expectSameAs);

    // A large magazine, fetched as the reader opens its issues.
    await checkLazyLoading(page, server, largeMagazine, listing, native, expectSameAs);

    // The screens' words in the accessibility tree.
    const tree = await checkScreenWords(page, server.url);
    writeFileSync(path.join(work, "accessibility-tree.txt"), Object.entries(tree)
      .map(([screen, lines]) => `--- ${screen}\n${lines.join("\n")}`).join("\n"));

    // No serious or critical finding of the accessibility audit.
    await checkAudit(page, server.url);

    // The page's controls from the keyboard, the end screen, failed starts.
    await checkPageControls(page, server.url);
    await checkEnding(page, server.url);
    await checkFailures(page, server.url);

    // A magazine that is not there.
    await page.navigate(server.url + "?magazine=fixtures/missing");
    await page.waitFor(`${statusText}.includes("Cannot load")`, 10000, "the loading error");
    problems.push(...page.problems.filter((p) => !/fixtures\/missing\/magazine\.json/.test(p)));
  } finally {
    await browser.close();
    await server.close();
  }
  assert.deepEqual(problems, [], "console errors or exceptions in the page");
}

await run();
console.log("browser test: all passed");
