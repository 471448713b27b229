// Reads the PNGs the reader's headless host writes (8-bit indexed or RGB/RGBA, not interlaced)
// into RGBA pixels, for comparing with a canvas.
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

export function readPng(file) {
  const bytes = readFileSync(file);
  let offset = 8, width = 0, height = 0, depth = 0, type = 0, palette = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const kind = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); depth = body[8]; type = body[9];
      if (depth !== 8 || body[12] !== 0) throw new Error(`${file}: only 8-bit, non-interlaced PNGs`);
    } else if (kind === "PLTE") palette = body;
    else if (kind === "IDAT") data.push(body);
    offset += 12 + length;
  }
  const channels = { 3: 1, 2: 3, 6: 4 }[type];
  if (!channels) throw new Error(`${file}: colour type ${type} not read here`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * stride + x] = value & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const source = type === 3 ? palette.subarray(rows[i] * 3, rows[i] * 3 + 3)
      : rows.subarray(i * channels, i * channels + 3);
    rgba[i * 4] = source[0]; rgba[i * 4 + 1] = source[1]; rgba[i * 4 + 2] = source[2];
    rgba[i * 4 + 3] = type === 6 ? rows[i * 4 + 3] : 255;
  }
  return { width, height, rgba };
}
