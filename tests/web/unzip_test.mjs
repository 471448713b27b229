// The page's .zip reader (web/unzip.js) on the demo zipped by Debian's zip, and on hostile
// archives built here: each ends as the native reader's archives do.
//
// node unzip_test.mjs SOURCE_DIR DEMO_DIR WORK_DIR
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";
import zlib from "node:zlib";

const [sourceDir, demoDir, workDir] = process.argv.slice(2);
const context = { window: {}, Blob, DecompressionStream, TextDecoder, Math, Error, Set };
vm.runInNewContext(readFileSync(path.join(sourceDir, "web/unzip.js"), "utf8"), context);
const { readZip } = context.window.marziplexZip;

// --- A ZIP of stored or deflated members, any header field as a hostile archive sets it ------
function zipOf(members) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const m of members) {
    const data = Buffer.from(m.data ?? "");
    const packed = m.deflate ? zlib.deflateRawSync(data) : data;
    const name = Buffer.from(m.name);
    const size = m.declared ?? data.length;
    const common = Buffer.alloc(26);
    common.writeUInt16LE(20, 0);
    common.writeUInt16LE(m.encrypted ? 1 : 0, 2);
    common.writeUInt16LE(m.deflate ? 8 : 0, 4);
    common.writeUInt32LE(zlib.crc32 ? zlib.crc32(data) : 0, 10);
    common.writeUInt32LE(packed.length, 14);
    common.writeUInt32LE(size, 18);
    common.writeUInt16LE(name.length, 22);
    const local = Buffer.concat([Buffer.from([0x50, 0x4b, 3, 4]), common, name, packed]);
    // Comment length, disk, internal attributes, then the mode (made on Unix) and the offset.
    const tail = Buffer.alloc(14);
    tail.writeUInt32LE(((m.link ? 0o120777 : 0o100644) << 16) >>> 0, 6);
    tail.writeUInt32LE(offset, 10);
    const made = Buffer.from([0x1e, 3]);
    centrals.push(Buffer.concat([Buffer.from([0x50, 0x4b, 1, 2]), made, common, tail, name]));
    locals.push(local);
    offset += local.length;
  }
  const central = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(central.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...locals, central, end]));
}

async function read(bytes) {
  const lines = [];
  const files = await readZip(bytes, "test.zip", (line) => lines.push(line));
  return { names: Array.from(files, (f) => f.name), files: Array.from(files), lines };
}

// The demo, zipped in a folder of its own, reads back byte for byte.
rmSync(workDir, { recursive: true, force: true });
mkdirSync(path.join(workDir, "mag"), { recursive: true });
const demoFiles = readdirSync(demoDir).filter((n) => /^[^.]{1,8}\.[^.]{1,3}$/.test(n));
for (const name of demoFiles) cpSync(path.join(demoDir, name), path.join(workDir, "mag", name));
execFileSync("zip", ["-q", "-r", "demo.zip", "mag"], { cwd: workDir });
const demo = await read(new Uint8Array(readFileSync(path.join(workDir, "demo.zip"))));
assert.deepEqual(demo.lines, []);
assert.deepEqual([...demo.names].sort(), [...demoFiles].sort());
for (const file of demo.files) {
  assert.equal(Buffer.compare(Buffer.from(file.data), readFileSync(path.join(demoDir, file.name))), 0, file.name);
}

// The shallowest folder with issues is the magazine.
const nested = await read(zipOf([{ name: "deep/er/ISSUE009.MRZ", data: "9" },
  { name: "Mag/issue001.mrz", data: "1", deflate: true }, { name: "MAG/FONT.DAT", data: "f" },
  { name: "readme.txt", data: "r" }]));
assert.deepEqual(nested.names, ["issue001.mrz", "FONT.DAT"]);

// Each hostile member is left out with its line; the good one stays.
const hostile = [
  [{ name: "../../x", data: "evil" }, "leaves the archive"],
  [{ name: "/tmp/ISSUE002.MRZ", data: "evil" }, "leaves the archive"],
  [{ name: "ISSUE002.MRZ", data: "/etc/passwd", link: true }, "not a regular file"],
  [{ name: "ISSUE002.MRZ", data: "tiny", declared: 2 ** 30 }, "larger than the reader's limit"],
  [{ name: "ISSUE002.MRZ", data: "secret", encrypted: true }, "password-protected"],
  [{ name: "ISSUE002.MRZ", data: Buffer.alloc(10 << 20), deflate: true }, "100 times its packed size"],
  [{ name: "ISSUE002.MRZ", data: "x".repeat(500), declared: 100, deflate: true }, "more than its header says"],
];
for (const [bad, line] of hostile) {
  const got = await read(zipOf([{ name: "ISSUE001.MRZ", data: "good" }, bad]));
  assert.deepEqual(got.names, ["ISSUE001.MRZ"], line);
  assert.equal(got.lines.length, 1, line);
  assert.match(got.lines[0], new RegExp(line.replace(/[()]/g, "\\$&")));
}

// Too many members, and a central directory cut short: the archive is refused whole, or what
// is whole reads; never a crash.
const many = Array.from({ length: 10001 }, (_, i) => ({ name: `E${i}` }));
await assert.rejects(read(zipOf(many)), /more than 10000 members/);
const whole = zipOf([{ name: "ISSUE001.MRZ", data: "first issue", deflate: true }, { name: "FONT.DAT", data: "font" }]);
for (let cut = 0; cut < whole.length; cut++) {
  try {
    const got = await read(whole.subarray(0, cut));
    for (const file of got.files) assert.ok(file.data.length > 0);
  } catch (error) {
    assert.match(error.message, /^test\.zip: /);
  }
}
console.log("unzip test: all passed");
