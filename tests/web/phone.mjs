// The reader on a phone with touch only: the on-screen keys sit below the picture, each a
// button named by its key and large enough for a finger, and they and the gestures on the
// picture take a reader from the list into an article and back.
import assert from "node:assert/strict";

const settled = `(() => { const s = window.marziplexStats;
  return s.frames > 0 && s.queued === 0 && !s.fetching && performance.now() - s.lastPresent > 250; })()`;
const keyNames = ["Up", "Down", "Left", "Right", "Enter", "Escape", "Page Up", "Page Down",
  "Home", "End"];

const layout = `(() => {
  const box = (e) => e.getBoundingClientRect().toJSON();
  return { picture: box(document.getElementById("screen")),
    keys: [...document.querySelectorAll("#key-row button")]
      .map((b) => ({ name: b.getAttribute("aria-label"), ...box(b) })),
    drawer: [...document.querySelectorAll("#f-key-row button")].map((b) => b.textContent) };
})()`;
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom &&
  b.top < a.bottom;
const centre = (box) => [box.left + box.width / 2, box.top + box.height / 2];

export async function checkPhone(page, url, native, expectSameAs) {
  await page.send("Emulation.setDeviceMetricsOverride", { width: 412, height: 915,
    deviceScaleFactor: 2.625, mobile: true });
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await page.navigate(url);
  await expectSameAs(page, native[0], "phone: the title");
  const { picture, keys, drawer } = await page.evaluate(layout);
  assert.deepEqual(keys.map((k) => k.name), keyNames);
  for (const key of keys) {
    assert.ok(key.width >= 44 && key.height >= 44, `${key.name}: ${key.width}x${key.height}`);
    assert.ok(!overlaps(key, picture), `${key.name} lies over the picture`);
    assert.ok(key.bottom <= 915, `${key.name} is off the screen`);
  }
  assert.ok(drawer.includes("F7") && drawer.includes("F12"), "the F-key drawer");

  const button = (name) => centre(keys.find((k) => k.name === name));
  const tap = (point) => page.touch([point]);
  const swipe = ([x, y], dx, dy) => page.touch([[x, y], [x + dx / 2, y + dy / 2], [x + dx, y + dy]]);
  const middle = centre(picture);
  await tap(button("Enter"));
  await expectSameAs(page, native[1], "phone: the on-screen Enter opens the issue menu");
  await tap(button("Down"));
  await tap(button("Enter"));
  await expectSameAs(page, native[2], "phone: on-screen Down and Enter open the submenu");
  await tap(middle);
  await expectSameAs(page, native[3], "phone: a tap on the picture opens the article");
  await swipe(middle, 0, -150);
  await expectSameAs(page, native[4], "phone: a swipe up turns the article's page");
  await swipe(middle, 150, 0);
  await expectSameAs(page, native[5], "phone: a swipe right closes the article");
  await tap(button("Escape"));
  await expectSameAs(page, native[6], "phone: the on-screen Escape closes the submenu");
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: false });
  await page.send("Emulation.clearDeviceMetricsOverride");
}
