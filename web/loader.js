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

  return { plainName, readerCode, siteMagazine: siteMagazine() };
})();
