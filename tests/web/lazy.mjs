// A large magazine on a slow link: the reader starts with the font, the two pictures and the
// index, and fetches an issue only when it opens it, with the progress bar showing bytes and
// files meanwhile. The first frame is printed beside the figures of a 10 Mbit/s link.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";

const settled = `(() => { const s = window.marziplexStats;
  return s.frames > 0 && s.queued === 0 && !s.fetching && performance.now() - s.lastPresent > 250; })()`;

// fixtureFolder: a copy of the published magazine, which gains an issue of 20 MB that the
// reader's list does not show until F12 (the shipped index does not name it).
export async function checkLazyLoading(page, server, fixtureFolder, listing, native, expectSameAs) {
  writeFileSync(path.join(fixtureFolder, "ISSUE009.MRZ"), Buffer.alloc(20 << 20));
  listing(fixtureFolder);
  const name = path.basename(fixtureFolder);
  await page.send("Network.enable");
  await page.send("Network.emulateNetworkConditions", { offline: false, latency: 20,
    downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
  const before = server.requests.length;
  await page.navigate(`${server.url}?magazine=fixtures/${name}`);
  await expectSameAs(page, native[0], "the large magazine's title");
  const firstFrame = await page.evaluate("window.marziplexStats.firstFrame");
  console.log(`first frame of a 20 MB magazine at 10 Mbit/s: ${firstFrame.toFixed(0)} ms`);
  const asked = () => server.requests.slice(before).filter((p) => p.includes(`/${name}/`))
    .map((p) => path.basename(p)).sort();
  assert.deepEqual(asked(), ["CREDITS.PCX", "FONT.DAT", "MRZ.IDX", "magazine.json",
    "marziple.pcx"].sort(), "fetched before the reader opened an issue");

  await page.evaluate("window.marziplexStats.progress = []");
  await page.press("Enter");
  await expectSameAs(page, native[1], "the large magazine's first issue");
  assert.ok(asked().includes("ISSUE001.MRZ"), "the issue was not fetched when opened");
  assert.ok(!asked().includes("ISSUE009.MRZ"), "an issue never opened was fetched");
  const progress = await page.evaluate("window.marziplexStats.progress");
  assert.ok(progress.some(([done, files]) => done < files), "no progress was shown while loading");
  const [done, files, bytesDone, bytes] = progress.at(-1);
  assert.equal(done, files, "the progress bar's files");
  assert.equal(bytesDone, bytes, "the progress bar's bytes");
  assert.equal(await page.evaluate(`document.getElementById("loading").hidden`), true);
  await page.send("Network.emulateNetworkConditions", { offline: false, latency: 0,
    downloadThroughput: -1, uploadThroughput: -1 });
  await page.send("Network.disable");
  return firstFrame;
}
