// What the browser tests read of the reader in the page: the canvas's pixels (as base64, the
// way out of the page that stays fast for a whole screen), and whether the reader has settled:
// it has taken every key and drawn nothing new for a while, so it waits.
export const canvasPixels = `(() => {
  const c = document.getElementById("frame");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let s = "";
  for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
  return { width: c.width, height: c.height, data: btoa(s) };
})()`;

export const settled = `(() => { const s = window.marziplexStats;
  return s && s.frames > 0 && s.queued === 0 && !s.fetching && performance.now() - s.lastPresent > 250; })()`;
