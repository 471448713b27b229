// The accessibility audit: axe-core (installed by scripts/install-deps from the committed lock
// file) injected into the page by the test, never fetched by the page, on the screens a person
// meets: the list, an article, the end screen, and the phone with its on-screen keys.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const axeSource = readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)),
  "node_modules", "axe-core", "axe.min.js"), "utf8");
const settled = `(() => { const s = window.marziplexStats;
  return s.frames > 0 && s.queued === 0 && !s.fetching && performance.now() - s.lastPresent > 250; })()`;

export async function audit(page, what) {
  if (!(await page.evaluate("typeof window.axe === 'object'"))) await page.evaluate(axeSource);
  const found = await page.evaluate(`axe.run(document, { resultTypes: ["violations"] })
    .then((r) => r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length,
      target: v.nodes[0] && v.nodes[0].target.join(" ") })))`);
  const grave = found.filter((v) => v.impact === "serious" || v.impact === "critical");
  const counts = ["minor", "moderate", "serious", "critical"]
    .map((impact) => `${impact} ${found.filter((v) => v.impact === impact).length}`).join(", ");
  console.log(`axe-core on ${what.padEnd(22)} ${counts}` +
    (found.length ? `: ${found.map((v) => `${v.id} (${v.target})`).join(", ")}` : ""));
  assert.deepEqual(grave, [], `${what}: serious or critical findings`);
}

export async function checkAudit(page, url) {
  await page.navigate(url);
  await page.waitFor(settled, 10000, "the title");
  await audit(page, "the list");
  for (const key of ["Enter", "ArrowDown", "Enter", "Enter"]) await page.press(key);
  await page.waitFor(settled, 10000, "an article");
  await audit(page, "an article");
  await page.navigate(url);
  await page.waitFor(settled, 10000, "the title");
  await page.press("Escape");
  await page.waitFor(`!document.getElementById("ending").hidden`, 10000, "the end screen");
  await audit(page, "the end screen");
  await page.send("Emulation.setDeviceMetricsOverride", { width: 412, height: 915,
    deviceScaleFactor: 2.625, mobile: true });
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await page.navigate(url);
  await page.waitFor(settled, 10000, "the phone's title");
  await page.evaluate(`document.getElementById("f-keys").open = true`);
  await audit(page, "a phone, F keys open");
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: false });
  await page.send("Emulation.clearDeviceMetricsOverride");
}
