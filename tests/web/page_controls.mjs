// The page's own controls and messages, as a keyboard user meets them: every control reached with
// Tab and ringed when focused, Enter and Space working the control and never the reader, Escape
// handing the keyboard back, and every ending or failed start saying why in the page.
import assert from "node:assert/strict";

const stats = "window.marziplexStats";
const settled = `(() => { const s = window.marziplexStats;
  return s.frames > 0 && s.queued === 0 && !s.fetching && performance.now() - s.lastPresent > 250; })()`;
const focused = `(() => { const e = document.activeElement;
  const style = getComputedStyle(e);
  return { id: e.id || e.className, outline: style.outlineStyle,
    width: parseFloat(style.outlineWidth) }; })()`;
const endingShown = `!document.getElementById("ending").hidden`;
const endingText = `document.getElementById("ending").innerText`;
const statusText = "document.getElementById('status').textContent";

async function readerUntouched(page, before, what) {
  const after = await page.evaluate(`${stats}.keysPassed`);
  assert.equal(after, before, `${what}: ${after - before} key events reached the reader`);
}

// Tab from the skip link visits every control in turn, each with a visible ring.
async function tabOrder(page) {
  const controls = ["stage", "open-folder", "open-archive", "whole-pixels", "shot", "fullscreen"];
  await page.evaluate(`document.querySelector(".skip").focus()`);
  assert.ok(await page.evaluate(`document.querySelector(".skip").getBoundingClientRect().top >= 0`),
    "the focused skip link is not on the screen");
  const seen = [];
  for (let i = 0; i < controls.length; i++) {
    await page.press("Tab");
    const shown = await page.evaluate(focused);
    assert.ok(shown.outline !== "none" && shown.width >= 2,
      `${shown.id} has no visible focus ring (${shown.outline} ${shown.width}px)`);
    seen.push(shown.id);
  }
  assert.deepEqual(seen, controls, `Tab visits ${seen.join(", ")}`);
}

export async function checkPageControls(page, url) {
  await page.navigate(url);
  await page.waitFor(settled, 10000, "the title");
  assert.equal(await page.evaluate("document.title"), "magazine – Marziplex");
  assert.match(await page.evaluate(statusText), /^Reading magazine: \d+ issues$/);
  assert.match(await page.evaluate(`document.querySelector("link[rel=icon]").href`),
    /^data:image\/svg\+xml,/);
  await page.evaluate(`document.getElementById("stage").focus()`);
  const keys = await page.evaluate(`${stats}.keysPassed`);
  await tabOrder(page);

  // Enter on each button does what the button says; the reader sees none of it.
  const focus = (id) => page.evaluate(`document.getElementById("${id}").focus()`);
  await focus("shot");
  await page.press("Enter");
  await page.waitFor(`${stats}.screenshots === 1`, 5000, "Enter on Save screenshot");
  await page.press("Space");
  await page.waitFor(`${stats}.screenshots === 2`, 5000, "Space on Save screenshot");
  await readerUntouched(page, keys, "after " + JSON.stringify('await page.waitFor(`${stats}.screenshots'));
  await focus("fullscreen");
  await page.press("Enter");
  await page.waitFor("document.fullscreenElement !== null", 5000, "Enter on Fullscreen");
  await page.press("Enter");
  await page.waitFor("document.fullscreenElement === null", 5000, "Enter on Fullscreen again");
  await readerUntouched(page, keys, "after " + JSON.stringify('await page.waitFor("document.fullscreenE'));
  await page.send("Page.setInterceptFileChooserDialog", { enabled: true });
  for (const [id, input] of [["open-folder", "folder"], ["open-archive", "archive"]]) {
    const chooser = page.nextEvent("Page.fileChooserOpened");
    await focus(id);
    await page.press("Enter");
    const opened = await Promise.race([chooser,
      new Promise((resolve) => setTimeout(() => resolve(null), 5000))]);
    assert.ok(opened, `Enter on ${id} opened no file chooser`);
    assert.equal(await page.evaluate(`document.getElementById("${input}").hidden`), true);
  }
  await page.send("Page.setInterceptFileChooserDialog", { enabled: false });
  await readerUntouched(page, keys, "after " + JSON.stringify('await page.send("Page.setInterceptFileCh'));
  await focus("whole-pixels");
  await page.press("Space");
  assert.equal(await page.evaluate(`document.getElementById("whole-pixels").checked`), true);
  await page.evaluate(`document.getElementById("whole-pixels").click()`);
  await readerUntouched(page, keys, "the page's buttons");

  // Escape on a control gives the keyboard back to the reader, which then takes keys again.
  await focus("shot");
  await page.press("Escape");
  assert.equal(await page.evaluate("document.activeElement.id"), "stage");
  await readerUntouched(page, keys, "Escape on a control");
  await page.press("ArrowDown");
  assert.equal(await page.evaluate(`${stats}.keysPassed`), keys + 2, "the reader takes keys again");
  await page.press("ArrowUp");

  // The skip link leads to the screen's text.
  await page.evaluate(`document.querySelector(".skip").focus()`);
  await page.press("Enter");
  await page.waitFor(`document.activeElement.id === "screen-words"`, 5000, "the skip link");
}

// Leaving the reader shows an end screen whose "Read again" starts it anew.
export async function checkEnding(page, url) {
  await page.navigate(url);
  await page.waitFor(settled, 10000, "the title");
  await page.press("Escape");
  await page.waitFor(endingShown, 10000, "the end screen");
  assert.match(await page.evaluate(endingText), /the reader has ended[\s\S]*Read again/);
  assert.equal(await page.evaluate(`document.getElementById("screen").getClientRects().length`), 0,
    "the reader's last screen still shows");
  assert.equal(await page.evaluate("document.activeElement.id"), "again");
  await page.press("ShiftLeft");
  assert.equal(await page.evaluate(endingShown), true, "Shift alone restarted the reader");
  await page.press("Enter");
  await page.waitFor(`!(${endingShown}) && ${stats}.ended === null`, 10000, "Read again");
  await page.waitFor(settled, 10000, "the title again");
}

// Failed starts, each with its reason on the page.
export async function checkFailures(page, url) {
  const cases = [
    { address: "?card=nonsense", says: /unknown video card "nonsense"[\s\S]*exit status 64/ },
    { address: "?magazine=fixtures/nofont", says: /Could not find FONT\.DAT[\s\S]*exit status 1/ },
    { address: "?magazine=fixtures/missing", says: /Cannot load fixtures\/missing[\s\S]*404/ },
    { address: "?magazine=https://example.invalid/m", says: /must come from this site/ },
  ];
  for (const { address, says } of cases) {
    await page.navigate(url + address);
    await page.waitFor(endingShown, 10000, `${address}: the reason on the page`);
    assert.match(await page.evaluate(endingText), says, address);
  }
  await page.navigate(url + "?mode=999");
  await page.waitFor(settled, 10000, "?mode=999: the title");
  assert.match(await page.evaluate(statusText), /\?mode=999 is not a mode of the reader/);
}
