// Reads the PNGs the reader's headless host writes (8-bit indexed or RGB/RGBA, not interlaced)
// into RGBA pixels, for comparing with a canvas; writes the difference picture of a canvas that
// differs.
import { readFileSync } from "node:fs";
import { deflateSync, inflateSync } from "node:zlib";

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

// The CRC-32 of PNG chunks (ISO 3309), by the usual table.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(kind, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(kind, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// An 8-bit RGB PNG of width x height from RGBA pixels.
export function encodeRgbPng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const from = (y * width + x) * 4, to = y * (width * 3 + 1) + 1 + x * 3;
      raw[to] = rgba[from]; raw[to + 1] = rgba[from + 1]; raw[to + 2] = rgba[from + 2];
    }
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// The difference picture of two RGBA pictures of one size: the pixels that differ in bright
// magenta over a dimmed grey copy of the expected, as the C++ tests draw theirs.
export function differencePng(width, height, expected, shown) {
  const out = Buffer.alloc(width * height * 4);
  for (let i = 0; i < out.length; i += 4) {
    const same = expected[i] === shown[i] && expected[i + 1] === shown[i + 1] &&
      expected[i + 2] === shown[i + 2];
    const grey = Math.floor((expected[i] * 30 + expected[i + 1] * 59 + expected[i + 2] * 11) / 300);
    out[i] = same ? grey : 255; out[i + 1] = same ? grey : 0; out[i + 2] = same ? grey : 255;
  }
  return encodeRgbPng(width, height, out);
}
