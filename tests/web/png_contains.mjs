// node png_contains.mjs SCREEN.png PART.png: exits 0 when PART appears pixel for pixel somewhere
// in SCREEN (a page the toolkit renders, found on the reader's screen), 1 when it does not.
import { readPng } from "./png.mjs";

const [screen, part] = process.argv.slice(2).map(readPng);

function matchesAt(x0, y0) {
  for (let y = 0; y < part.height; y++) {
    for (let x = 0; x < part.width; x++) {
      const a = ((y0 + y) * screen.width + x0 + x) * 4;
      const b = (y * part.width + x) * 4;
      for (let c = 0; c < 4; c++) if (screen.rgba[a + c] !== part.rgba[b + c]) return false;
    }
  }
  return true;
}

for (let y = 0; y + part.height <= screen.height; y++) {
  for (let x = 0; x + part.width <= screen.width; x++) {
    if (matchesAt(x, y)) process.exit(0);
  }
}
process.exit(1);
