// What a screen reader finds on the page: the reader's words in the accessibility tree (the
// list of issues with the marked one selected, a menu, an article's heading and first line),
// the live region's announcements as the bar moves and the page turns, and the page's title.
import assert from "node:assert/strict";

const settled = `(() => { const s = window.marziplexStats;
  return s.frames > 0 && s.queued === 0 && !s.fetching && performance.now() - s.lastPresent > 250; })()`;
const announced = "document.getElementById('announce').textContent";

// The accessibility tree's text: each node with a name, as "role name" and "[selected]".
async function treeText(page) {
  const { nodes } = await page.send("Accessibility.getFullAXTree");
  return nodes.filter((node) => !node.ignored && node.name && node.name.value &&
      node.role.value !== "InlineTextBox")
    .map((node) => {
      const selected = (node.properties || []).some((p) => p.name === "selected" && p.value.value);
      return `${node.role.value} ${node.name.value}${selected ? " [selected]" : ""}`;
    });
}

async function pressAndSettle(page, keys) {
  for (const key of keys) await page.press(key);
  await page.waitFor(settled, 10000, `the reader to settle after ${keys.join(" ")}`);
}

// Returns the tree's text at the list, a menu and an article, for the closing figures.
export async function checkScreenWords(page, url) {
  await page.send("Accessibility.enable");
  await page.navigate(url);
  await page.waitFor(settled, 10000, "the title");
  await page.evaluate(`document.getElementById("stage").focus()`);
  const list = await treeText(page);
  assert.ok(list.includes("image The reader's screen: its words follow as text"), "the canvas");
  assert.ok(list.includes("listbox Issues"), list.join("\n"));
  assert.ok(list.includes("option ISSUE001 [selected]"), list.join("\n"));
  assert.ok(list.includes("option ISSUE002"), list.join("\n"));
  await pressAndSettle(page, ["ArrowDown"]);
  assert.equal(await page.evaluate(announced), "ISSUE002");
  assert.ok((await treeText(page)).includes("option ISSUE002 [selected]"));
  await pressAndSettle(page, ["ArrowUp", "Enter"]);

  const menu = await treeText(page);
  assert.ok(menu.includes("listbox Menu"), menu.join("\n"));
  assert.ok(menu.includes("option Welcome [selected]"), menu.join("\n"));
  assert.ok(menu.includes("option Back to the list"), menu.join("\n"));
  assert.equal(await page.evaluate("document.title"), "ISSUE001 – magazine – Marziplex");
  await pressAndSettle(page, ["ArrowDown"]);
  assert.equal(await page.evaluate(announced), "Using the reader");

  await pressAndSettle(page, ["Enter", "Enter"]);
  const article = await treeText(page);
  assert.ok(article.includes("heading Every key the reader knows"), article.join("\n"));
  const first = article.find((line) => line.startsWith("StaticText The reader is driven"));
  assert.ok(first, `no first line in\n${article.join("\n")}`);
  assert.match(await page.evaluate(announced), /^Every key the reader knows\. The reader is driven/);
  assert.equal(await page.evaluate("document.title"),
    "Every key the reader knows – ISSUE001 – magazine – Marziplex");
  await pressAndSettle(page, ["PageDown"]);
  const turned = await page.evaluate(announced);
  assert.ok(turned !== "" && !turned.startsWith("Every key"), `Page Down announced "${turned}"`);
  await page.send("Accessibility.disable");
  return { list, menu, article };
}
