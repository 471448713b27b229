// Deep links: ?issue=N&article=K (or &menu=M) opens the reader with the keys of the listing's
// path already pressed, showing what the native reader shows after the same keys; the browser's
// back button leaves the article as Escape does, and forward opens it again; a place the listing does not have, or a path
// it holds damaged, is said in the status line and the reader starts at its list.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

// The demo's first issue: its main menu is menu 0, "Using the reader" (the second entry) is
// menu 1, and its first entry "Every key" is article 2.
export const deepLinkSteps = [
  { name: "submenu", keys: ["Enter", "ArrowDown", "Enter"] },
  { name: "article", keys: ["Enter"] },
  { name: "article left", keys: ["Escape"] },
];
const paths = { 1: {
  articles: { 2: ["Enter", "ArrowDown", "Enter", "Enter"], 5: ["Enter", "KeyQ"] },
  menus: { 0: ["Enter"], 1: ["Enter", "ArrowDown", "Enter"] } } };

export function addPaths(folder) {
  const file = path.join(folder, "magazine.json");
  writeFileSync(file, JSON.stringify({ ...JSON.parse(readFileSync(file, "utf8")), paths }));
}

const statusText = "document.getElementById('status').textContent";

export async function checkDeepLinks(page, url, title, native, expectSameAs) {
  const magazine = `${url}?magazine=fixtures/linked`;
  await page.navigate(`${magazine}&issue=1&article=2`);
  await expectSameAs(page, native[1], "deep link: the article");
  const pages = await page.evaluate("history.length");
  assert.equal(await page.evaluate("location.search"), "?magazine=fixtures/linked&issue=1&article=2");
  await page.evaluate("history.back()");
  await expectSameAs(page, native[2], "deep link: back from the article");
  assert.equal(await page.evaluate("location.search"), "?magazine=fixtures/linked&issue=1&menu=1",
    "the address under the article is its menu's");
  assert.equal(await page.evaluate("history.length"), pages);
  await page.evaluate("history.forward()");
  await expectSameAs(page, native[1], "deep link: forward onto the article again");
  assert.equal(await page.evaluate("location.search"), "?magazine=fixtures/linked&issue=1&article=2");

  await page.navigate(`${magazine}&issue=1&menu=1`);
  await expectSameAs(page, native[0], "deep link: the submenu");

  for (const [place, words] of [
    ["&issue=1&article=9", "This magazine has no article 9 in issue 1: showing its list"],
    ["&issue=7&menu=0", "This magazine has no menu 0 in issue 7: showing its list"],
    ["&issue=1&article=5", "This magazine has no article 5 in issue 1: showing its list"],
    ["&issue=1&article=__proto__", "This magazine has no article __proto__ in issue 1"],
  ]) {
    await page.navigate(magazine + place);
    await expectSameAs(page, title, `deep link ${place}: the list`);
    assert.match(await page.evaluate(statusText), new RegExp(words.replace(/[?]/g, "\\$&")), place);
  }
}
