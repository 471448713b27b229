// Magazines in a .zip, read in the page with the browser's own DecompressionStream: the same
// rules as the native reader's archives. The magazine is the shallowest folder holding issue
// datafiles; only regular members whose names stay inside the archive count; a member larger
// than the reader can hold, one that unpacks past its header or past 100 times its packed size,
// a password-protected or damaged one is left out with one line that says why, and an archive
// of more than 10,000 members is refused whole.
"use strict";

window.marziplexZip = (() => {
  const memberLimit = 768 * 1024 * 1024;
  const countLimit = 10000;
  const ratioLimit = 100;

  const isZipName = (name) => typeof name === "string" && /\.zip$/i.test(name);

  // The member's path without "." parts, or "" when it would leave the archive's root.
  function safePath(stored) {
    if (!stored || stored.startsWith("/") || /[\\:]/.test(stored)) return "";
    const parts = stored.split("/").filter((part) => part !== "" && part !== ".");
    return parts.includes("..") ? "" : parts.join("/");
  }
  // A name the reader's DOS file system shows: 8.3, no spaces.
  const dosName = (name) => /^[^. \/]{1,8}(\.[^. \/]{1,3})?$/.test(name);
  const isIssue = (name) => /^issue...\.mrz$/i.test(name);

  function endOfDirectory(view) {
    const last = Math.max(0, view.byteLength - 22 - 0xffff);
    for (let at = view.byteLength - 22; at >= last; at--) {
      if (view.getUint32(at, true) === 0x06054b50) return at;
    }
    return -1;
  }

  // The central directory's entries, or an Error for the archive as a whole.
  function directory(bytes, label) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const end = endOfDirectory(view);
    if (end < 0) throw new Error(`${label}: not a ZIP archive`);
    const count = view.getUint16(end + 10, true);
    if (count > countLimit) {
      throw new Error(`${label}: more than ${countLimit} members, too many for a magazine`);
    }
    const entries = [];
    let at = view.getUint32(end + 16, true);
    const names = new TextDecoder();
    for (let i = 0; i < count; i++) {
      if (at + 46 > end || view.getUint32(at, true) !== 0x02014b50) {
        throw new Error(`${label}: its central directory is damaged`);
      }
      const nameLength = view.getUint16(at + 28, true);
      entries.push({
        unix: view.getUint16(at + 4, true) >> 8 === 3,
        flags: view.getUint16(at + 8, true), method: view.getUint16(at + 10, true),
        packed: view.getUint32(at + 20, true), size: view.getUint32(at + 24, true),
        mode: view.getUint32(at + 38, true) >>> 16, local: view.getUint32(at + 42, true),
        name: names.decode(bytes.subarray(at + 46, Math.min(at + 46 + nameLength, end))),
      });
      at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    }
    return { view, entries };
  }

  // Why a member is not there, or "".
  function refusal(entry, path) {
    const type = entry.mode & 0o170000;
    if (entry.unix && type !== 0 && type !== 0o100000) return "not a regular file";
    if (!path) return "its name leaves the archive";
    if (entry.flags & 1) return "password-protected";
    if (entry.size > memberLimit) return `larger than the reader's limit of ${memberLimit >> 20} MB`;
    if (entry.method !== 0 && entry.method !== 8) return "packed in a way the page cannot read";
    if (entry.size > ratioLimit * Math.max(entry.packed, 1)) {
      return `unpacks to more than ${ratioLimit} times its packed size`;
    }
    return "";
  }

  async function inflate(packed, size) {
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    const reader = stream.getReader();
    const out = new Uint8Array(size);
    let at = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (at + value.length > size) {
        reader.cancel().catch(() => {});
        throw new Error("unpacks to more than its header says");
      }
      out.set(value, at);
      at += value.length;
    }
    if (at !== size) throw new Error("damaged (shorter than its header says)");
    return out;
  }

  async function unpack(bytes, view, entry) {
    const at = entry.local;
    if (at + 30 > bytes.length || view.getUint32(at, true) !== 0x04034b50) {
      throw new Error("damaged (no header where the directory says)");
    }
    const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
    if (start + entry.packed > bytes.length) throw new Error("damaged (cut short)");
    const packed = bytes.subarray(start, start + entry.packed);
    if (entry.method === 8) return inflate(packed, entry.size);
    if (entry.packed !== entry.size) throw new Error("damaged (stored sizes differ)");
    return packed.slice();
  }

  // The shallowest folder that holds an issue datafile, in lower case.
  function magazineFolder(members) {
    let best = null;
    for (const member of members) {
      if (!isIssue(member.base)) continue;
      const depth = member.folder === "" ? 0 : member.folder.split("/").length;
      if (best === null || depth < best.depth || (depth === best.depth && member.folder < best.folder)) {
        best = { depth, folder: member.folder };
      }
    }
    return best ? best.folder : "";
  }

  // The magazine's files [{ name, data }] of a .zip's bytes; the members left out go to
  // report(line). Throws an Error when the archive cannot be read at all.
  async function readZip(bytes, label, report) {
    const { view, entries } = directory(bytes, label);
    const members = [];
    for (const entry of entries) {
      if (entry.name.endsWith("/")) continue;
      const path = safePath(entry.name);
      const why = refusal(entry, path);
      if (why) {
        report(`${label}: ${entry.name}: ${why}; left out`);
        continue;
      }
      const slash = path.lastIndexOf("/");
      const base = path.slice(slash + 1);
      if (dosName(base)) members.push({ entry, base, folder: path.slice(0, Math.max(slash, 0)).toLowerCase() });
    }
    const folder = magazineFolder(members);
    const seen = new Set();
    const files = [];
    for (const member of members) {
      if (member.folder !== folder || seen.has(member.base.toUpperCase())) continue;
      seen.add(member.base.toUpperCase());
      try {
        files.push({ name: member.base, data: await unpack(bytes, view, member.entry) });
      } catch (error) {
        report(`${label}: ${member.entry.name}: ${error.message}; left out`);
      }
    }
    return files;
  }

  return { isZipName, readZip };
})();
