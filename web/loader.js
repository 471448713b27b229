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

  async function fetchMagazine(folder) {
    const base = folder.endsWith("/") ? folder : folder + "/";
    const listing = await fetch(base + "magazine.json");
    if (!listing.ok) throw new Error(`${base}magazine.json: ${listing.status} ${listing.statusText}`);
    const list = await listing.json();
    if (!list || !Array.isArray(list.files)) throw new Error(`${base}magazine.json lists no files`);
    const files = list.files.filter((entry) => entry && plainName(entry.name));
    return Promise.all(files.map(async (entry) => {
      const response = await fetch(base + encodeURIComponent(entry.name));
      if (!response.ok) throw new Error(`${base}${entry.name}: ${response.status}`);
      const data = new Uint8Array(await response.arrayBuffer());
      if (typeof entry.size === "number" && data.length !== entry.size) {
        throw new Error(`${base}${entry.name}: ${data.length} bytes, the listing says ${entry.size}`);
      }
      return { name: entry.name, data };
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
    const files = fetchMagazine(folderUrl.pathname);
    files.catch(() => {});  // the page reports a failure once it is there to show it
    return { key: "site:" + folderUrl.pathname, label: magazine, files };
  }

  return { plainName, readerCode, readLocalFiles, droppedFiles, siteMagazine: siteMagazine() };
})();
