// The first part of the page's script, run from the page's head: it starts fetching the
// reader's code and the magazine the address names at once, while the page is still being
// read, so that the reader can start as soon as both are in.
"use strict";

window.marziplexLoader = (() => {
  // A file name the magazine may hold: one plain name inside its folder.
  function plainName(name) {
    return typeof name === "string" && name !== "" && name !== "." && name !== ".." &&
      !/[\/\\\0]/.test(name);
  }

  // What is being fetched, in files and bytes, for the page's progress bar.
  const progress = { files: 0, filesDone: 0, bytes: 0, bytesDone: 0, listeners: [] };
  const reportProgress = () => progress.listeners.forEach((listener) => listener(progress));
  async function fetchCounted(url, label, size) {
    progress.files++;
    progress.bytes += size;
    reportProgress();
    let received = 0;
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${label}: ${response.status} ${response.statusText}`);
      const chunks = [];
      for (const reader = response.body.getReader(); ;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        // Counted up to the size the listing gave, which the bar's total holds.
        progress.bytesDone += Math.min(received + value.length, size) - Math.min(received, size);
        received += value.length;
        reportProgress();
      }
      const data = new Uint8Array(received);
      chunks.reduce((at, chunk) => (data.set(chunk, at), at + chunk.length), 0);
      return data;
    } finally {
      progress.bytesDone += size - Math.min(received, size);
      progress.filesDone++;
      reportProgress();
    }
  }
  // The reader's way to its members (the files fetched when opened): the bytes of member
  // `index`, or null. The member opened last is kept, as the reader may open a file twice.
  function memberFetcher(members, stats) {
    let last = { index: -1, bytes: null };
    return (index) => {
      if (last.index === index) return last.bytes;
      stats.fetching++;
      const bytes = members()[index].load().catch((error) => {
        console.warn(error.message || String(error));
        return null;
      }).finally(() => stats.fetching--);
      last = { index, bytes };
      return bytes;
    };
  }

  // The progress bar (a <progress> and its words inside `box`), shown while anything loads.
  function showProgress(box, seen) {
    const megabytes = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;
    progress.listeners.push((p) => {
      box.hidden = p.filesDone >= p.files;
      box.querySelector("progress").value = p.bytes > 0 ? p.bytesDone / p.bytes : 0;
      box.querySelector("span").textContent = `${megabytes(p.bytesDone)} of ` +
        `${megabytes(p.bytes)}, ${p.filesDone} of ${p.files} files`;
      seen(p);
    });
  }
  // The reader starts with the font, its two pictures (it reads the credits picture while it
  // starts) and the index; an issue is fetched when the reader opens it, so the first frame does
  // not wait for the magazine's size.
  const fetchedWhenOpened = (name) => /^ISSUE\d{3}\.MRZ$/i.test(name);

  async function fetchListing(base) {
    const listing = await fetch(base + "magazine.json");
    if (!listing.ok) throw new Error(`${base}magazine.json: ${listing.status} ${listing.statusText}`);
    const list = await listing.json();
    if (!list || !Array.isArray(list.files)) throw new Error(`${base}magazine.json lists no files`);
    return list;
  }
  async function fetchMagazine(base, list) {
    const files = list.files.filter((entry) => entry && plainName(entry.name));
    return Promise.all(files.map(async (entry) => {
      const sized = typeof entry.size === "number" && entry.size >= 0;
      const load = async () => {
        const data = await fetchCounted(base + encodeURIComponent(entry.name),
          base + entry.name, sized ? entry.size : 0);
        if (sized && data.length !== entry.size) {
          throw new Error(`${base}${entry.name}: ${data.length} bytes, the listing says ${entry.size}`);
        }
        return data;
      };
      if (sized && fetchedWhenOpened(entry.name)) return { name: entry.name, size: entry.size, load };
      return { name: entry.name, data: await load() };
    }));
  }

  // --- A magazine of one's own, picked or dropped ---------------------------------------------
  async function readLocalFiles(fileList) {
    if (fileList.length === 1 && window.marziplexZip.isZipName(fileList[0].name)) {
      const bytes = new Uint8Array(await fileList[0].arrayBuffer());
      return window.marziplexZip.readZip(bytes, fileList[0].name, (line) => console.warn(line));
    }
    // A picked folder's files carry "folder/NAME"; only the folder's own files count.
    const files = [...fileList].filter((file) => {
      const path = file.webkitRelativePath || file.name;
      return path.split("/").length <= 2 && plainName(file.name);
    });
    return Promise.all(files.map(async (file) =>
      ({ name: file.name, data: new Uint8Array(await file.arrayBuffer()) })));
  }

  function readEntries(directory) {
    return new Promise((resolve, reject) => {
      const reader = directory.createReader();
      const all = [];
      const more = () => reader.readEntries((batch) => {
        if (batch.length === 0) return resolve(all);
        all.push(...batch);
        more();
      }, reject);
      more();
    });
  }
  // What was dropped: one folder (its own files) or some files. The entries are taken while
  // the drop event lasts; where the browser offers no entries, the plain file list serves.
  async function droppedFiles(dataTransfer) {
    const entries = [...dataTransfer.items]
      .map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    const plainFiles = [...dataTransfer.files];
    if (entries.length === 0) return { folder: "files", files: plainFiles };
    const folder = entries.length === 1 && entries[0].isDirectory ? entries[0] : null;
    const fileEntries = (folder ? await readEntries(folder) : entries).filter((e) => e.isFile);
    const files = await Promise.all(fileEntries
      .map((entry) => new Promise((resolve, reject) => entry.file(resolve, reject))));
    return { folder: folder ? folder.name : "files", files };
  }
  // The reader's code, loaded while the magazine's files are fetched.
  const readerCode = new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = "marziplex.js";
    script.onload = resolve;
    script.onerror = () => reject(new Error("marziplex.js could not be loaded"));
    document.head.appendChild(script);
  });

  // A published .zip, read in the page.
  async function fetchZip(url, label) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${label}: ${response.status} ${response.statusText}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    return window.marziplexZip.readZip(bytes, label, (line) => console.warn(line));
  }

  // The magazine of the address: ?magazine=PATH on this site (a folder or a .zip), by default
  // the one beside the page.
  function siteMagazine() {
    const magazine = new URLSearchParams(location.search).get("magazine") || "magazine";
    if (window.marziplexZip.isZipName(magazine)) {
      const zipUrl = new URL(magazine, location.href);
      if (zipUrl.origin !== location.origin) {
        return { error: `${magazine}: a magazine must come from this site` };
      }
      const files = fetchZip(zipUrl.href, magazine);
      files.catch(() => {});
      return { key: "site:" + zipUrl.pathname, label: magazine, files };
    }
    const folderUrl = new URL(magazine.endsWith("/") ? magazine : magazine + "/", location.href);
    if (folderUrl.origin !== location.origin) {
      return { error: `${magazine}: a magazine must come from this site` };
    }
    const base = folderUrl.pathname;
    const list = fetchListing(base);
    const files = list.then((found) => fetchMagazine(base, found));
    files.catch(() => {});  // the page reports a failure once it is there to show it
    // The keys that walk the menus to each article and menu, for the address's deep link.
    const paths = list.then((found) => found.paths, () => undefined);
    return { key: "site:" + folderUrl.pathname, label: magazine, files, paths };
  }

  return { plainName, readerCode, progress, showProgress, memberFetcher, readLocalFiles, droppedFiles, siteMagazine: siteMagazine() };
})();
