// The page around the reader: where the magazine comes from, the canvas, the keys, the
// status line, the buttons, and the reader's index kept in the browser's storage.
"use strict";

(() => {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const stage = document.getElementById("stage");
  const statusLine = document.getElementById("status");
  const params = new URLSearchParams(location.search);
  const modes = { "103": "$103", "105": "$105", "107": "$107" };

  // KeyboardEvent.code as USB HID usages, the numbering the reader's key table works on.
  const usages = { Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c,
    Minus: 0x2d, Equal: 0x2e, BracketLeft: 0x2f, BracketRight: 0x30, Backslash: 0x31,
    Semicolon: 0x33, Quote: 0x34, Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38,
    CapsLock: 0x39, ScrollLock: 0x47, Insert: 0x49, Home: 0x4a, PageUp: 0x4b, Delete: 0x4c,
    End: 0x4d, PageDown: 0x4e, ArrowRight: 0x4f, ArrowLeft: 0x50, ArrowDown: 0x51,
    ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55,
    NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58, NumpadDecimal: 0x63,
    IntlBackslash: 0x64, ContextMenu: 0x65, IntlRo: 0x87, KanaMode: 0x88, IntlYen: 0x89,
    Convert: 0x8a, NonConvert: 0x8b, ControlLeft: 0xe0, ShiftLeft: 0xe1, AltLeft: 0xe2,
    MetaLeft: 0xe3, ControlRight: 0xe4, ShiftRight: 0xe5, AltRight: 0xe6, MetaRight: 0xe7 };
  for (let i = 0; i < 26; i++) usages["Key" + String.fromCharCode(65 + i)] = 0x04 + i;
  for (let i = 1; i <= 9; i++) usages["Digit" + i] = 0x1d + i;
  usages.Digit0 = 0x27;
  for (let i = 1; i <= 12; i++) usages["F" + i] = 0x39 + i;
  for (let i = 1; i <= 9; i++) usages["Numpad" + i] = 0x58 + i;
  usages.Numpad0 = 0x62;
  // The keys the reader itself uses: the browser's own meaning of them is held back.
  const readerKeys = new Set(["Enter", "NumpadEnter", "Escape", "Home", "End", "PageUp",
    "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "F1", "F2", "F3", "F4", "F5",
    "F6", "F7", "F8", "F9", "F12", "Space"]);

  let reader = null;  // the running reader's state, or null before the first start

  function setStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle("error", Boolean(isError));
  }

  // --- The index in the browser's storage ----------------------------------------------------
  const indexName = "MRZ.IDX";
  function openStorage() {
    return new Promise((resolve) => {
      if (!window.indexedDB) return resolve(null);
      const request = indexedDB.open("marziplex", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("index");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);  // private browsing: the index lives in memory
    });
  }
  const storage = openStorage();
  async function loadStoredIndex(key) {
    const db = await storage;
    if (!db) return null;
    return new Promise((resolve) => {
      const request = db.transaction("index").objectStore("index").get(key);
      request.onsuccess = () => resolve(request.result || null);
      request.onerror = () => resolve(null);
    });
  }
  async function storeIndex(key, bytes) {
    const db = await storage;
    if (!db) return;
    const transaction = db.transaction("index", "readwrite");
    transaction.objectStore("index").put(bytes, key);
  }

  // --- Where the magazine comes from -----------------------------------------------------------
  async function readLocalFiles(fileList) {
    if (fileList.length === 1 && window.marziplexZip.isZipName(fileList[0].name)) {
      const bytes = new Uint8Array(await fileList[0].arrayBuffer());
      return window.marziplexZip.readZip(bytes, fileList[0].name, (line) => console.warn(line));
    }
    // A picked folder's files carry "folder/NAME"; only the folder's own files count.
    const files = [...fileList].filter((file) => {
      const path = file.webkitRelativePath || file.name;
      return path.split("/").length <= 2 && window.marziplexLoader.plainName(file.name);
    });
    return Promise.all(files.map(async (file) =>
      ({ name: file.name, data: new Uint8Array(await file.arrayBuffer()) })));
  }

  // --- The console ---------------------------------------------------------------------------
  // The program's text screen is on the canvas; its stdout copy is not needed here. The host's
  // own reports (stderr) go to the status line, and the run keeps the last one: it says why the
  // run ended, when it ended in failure.
  function reportWriter(state) {
    let line = "";
    return (code) => {
      if (code === null || code === undefined || code === 13 || state.abandoned) return;
      if (code !== 10) return void (line += String.fromCharCode(code));
      if (line !== "") {
        state.report = line;
        setStatus(line, true);
      }
      line = "";
    };
  }

  // --- The canvas ---------------------------------------------------------------------------
  // The frame at its own size lives in a hidden canvas (the screenshot saves it); the visible
  // canvas has a backing store of the device pixels it covers, drawn by the reader's own
  // scaling rule: whole pixels when they fill 90% of the stage, else the pixel-art resample,
  // enlarged by whole pixels without smoothing and then filtered down by the browser.
  const frameCanvas = document.getElementById("frame");
  const frameContext = frameCanvas.getContext("2d", { alpha: false });
  const enlarged = document.createElement("canvas");
  const enlargedContext = enlarged.getContext("2d", { alpha: false });
  const wholePixels = document.getElementById("whole-pixels");
  const wholePixelsKey = "marziplex.wholePixels";
  try {
    wholePixels.checked = localStorage.getItem(wholePixelsKey) === "1";
  } catch (error) { /* no storage: the setting lasts for the visit */ }
  let shownModule = null;

  // A 16:10 screen (the text screen, 640x400) was shown at 4:3 on the monitors of its day, so
  // it takes the same room as the graphics screens and the page does not jump between them.
  function layoutHeight(width, height) {
    return width * 10 === height * 16 ? width * 3 / 4 : height;
  }
  function fitFrame(module) {
    const room = stage.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = frameCanvas.width, height = layoutHeight(frameCanvas.width, frameCanvas.height);
    const field = (i) => module._marziplex_fit(width, height, Math.floor(room.width),
      Math.floor(room.height), ratio, wholePixels.checked ? 1 : 0, i);
    return { width: field(2), height: field(3), scale: field(4),
      resampled: field(5) === 1 || height !== frameCanvas.height, ratio };
  }
  function drawCanvas() {
    if (canvas.hidden || !shownModule) return;
    const fit = fitFrame(shownModule);
    if (fit.width <= 0 || fit.height <= 0) return;
    if (canvas.width !== fit.width || canvas.height !== fit.height) {
      canvas.width = fit.width;
      canvas.height = fit.height;
    }
    canvas.style.width = `${fit.width / fit.ratio}px`;
    canvas.style.height = `${fit.height / fit.ratio}px`;
    let source = frameCanvas;
    const across = Math.max(1, Math.ceil(fit.width / frameCanvas.width));
    const down = Math.max(1, Math.ceil(fit.height / frameCanvas.height));
    if (fit.resampled && (across > 1 || down > 1)) {
      const width = frameCanvas.width * across, height = frameCanvas.height * down;
      if (enlarged.width !== width || enlarged.height !== height) {
        enlarged.width = width;
        enlarged.height = height;
      }
      enlargedContext.imageSmoothingEnabled = false;
      enlargedContext.drawImage(frameCanvas, 0, 0, width, height);
      source = enlarged;
    }
    context.imageSmoothingEnabled = fit.resampled;
    // Down from the enlarged picture, linear filtering blends only where its pixels meet; a
    // picture that must shrink is averaged.
    context.imageSmoothingQuality = source === enlarged ? "low" : "high";
    context.drawImage(source, 0, 0, fit.width, fit.height);
    window.marziplexStats.fit = { width: fit.width, height: fit.height, scale: fit.scale,
      resampled: fit.resampled, ratio: fit.ratio };
  }
  window.addEventListener("resize", drawCanvas);
  document.addEventListener("fullscreenchange", drawCanvas);
  // A zoom or a move to another monitor changes the density without always resizing.
  function watchDensity() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", () => {
      drawCanvas();
      watchDensity();
    }, { once: true });
  }
  watchDensity();
  wholePixels.addEventListener("change", () => {
    try {
      localStorage.setItem(wholePixelsKey, wholePixels.checked ? "1" : "0");
    } catch (error) { /* no storage */ }
    drawCanvas();
    stage.focus();  // the keys go on to the reader, not to the box
  });

  function present(module, pointer, width, height) {
    shownModule = module;
    if (frameCanvas.width !== width || frameCanvas.height !== height) {
      frameCanvas.width = width;
      frameCanvas.height = height;
    }
    canvas.hidden = false;
    const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, pointer, width * height * 4);
    frameContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    drawCanvas();
    const stats = window.marziplexStats;
    stats.heapBytes = module.HEAPU8.length;
    stats.frames++;
    stats.lastPresent = performance.now();
    if (stats.keyAt !== null) {
      stats.keyToFrame.push(stats.lastPresent - stats.keyAt);
      stats.keyAt = null;
    }
    if (stats.firstFrame === null) stats.firstFrame = stats.lastPresent;
  }
  // The text screen as text, for screen readers and for copying.
  const screenText = document.getElementById("screen-text");
  let textMode = false;
  function textScreen(module, pointer, columns, rows) {
    textMode = Boolean(pointer);
    if (!pointer) return void (screenText.textContent = "");
    const cells = module.HEAPU8.subarray(pointer, pointer + columns * rows * 2);
    const lines = [];
    for (let row = 0; row < rows; row++) {
      let line = "";
      for (let column = 0; column < columns; column++) {
        const code = cells[(row * columns + column) * 2];
        line += code >= 32 && code < 127 ? String.fromCharCode(code) : code === 0 ? " " : "?";
      }
      lines.push(line.trimEnd());
    }
    screenText.textContent = lines.join("\n").trimEnd();
  }

  window.marziplexStats = { frames: 0, lastPresent: null, firstFrame: null, keyAt: null,
    keyToFrame: [], ended: null, queued: 0, waits: 0,
    scriptStart: performance.now(), runtimeReady: null, dataReady: null };

  // --- Keys ---------------------------------------------------------------------------------
  const keyQueue = [];
  const heldKeys = new Set();
  const swallowed = new Set();  // keys the page took: their releases are not passed on
  let inputWaiter = null;
  function wakeReader() {
    if (inputWaiter) {
      const wake = inputWaiter;
      inputWaiter = null;
      wake();
    }
  }
  function queueKey(usage, down, at) {
    keyQueue.push(usage | (down ? 0x100 : 0));
    window.marziplexStats.queued = keyQueue.length;
    if (down && window.marziplexStats.keyAt === null) window.marziplexStats.keyAt = at;
    wakeReader();
  }

  function onKey(event) {
    const down = event.type === "keydown";
    if (!down && swallowed.delete(event.code)) return event.preventDefault();
    if (down && (event.code === "Enter" || event.code === "NumpadEnter") && event.altKey) {
      swallowed.add(event.code);
      event.preventDefault();
      return toggleFullscreen();
    }
    if (down && reader && reader.ended !== null) {
      swallowed.add(event.code);
      return restart();
    }
    const usage = usages[event.code];
    if (usage === undefined || !reader || reader.ended !== null) return;
    if (readerKeys.has(event.code) && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
    }
    if (down) heldKeys.add(usage); else heldKeys.delete(usage);
    queueKey(usage, down, event.timeStamp);
  }
  window.addEventListener("keydown", onKey);
  window.addEventListener("keyup", onKey);
  // Keys held when the page loses the focus would never be released in the reader.
  window.addEventListener("blur", () => {
    for (const usage of heldKeys) queueKey(usage, false, performance.now());
    heldKeys.clear();
  });
  // A click on the text screen (the first start's "Press any key") stands for a key: Space.
  stage.addEventListener("click", (event) => {
    stage.focus();
    if (reader && reader.ended !== null) return restart();
    if (reader && textMode) {
      queueKey(usages.Space, true, event.timeStamp);
      queueKey(usages.Space, false, event.timeStamp);
    }
  });

  // --- Buttons --------------------------------------------------------------------------------
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  document.getElementById("fullscreen").addEventListener("click", toggleFullscreen);

  function shotName() {
    const now = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `marziplex-${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
      `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.png`;
  }
  document.getElementById("shot").addEventListener("click", () => {
    if (canvas.hidden) return setStatus("There is no picture to save yet.");
    frameCanvas.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = shotName();
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, "image/png");
  });

  // --- Opening a magazine of one's own ---------------------------------------------------------
  document.getElementById("folder").addEventListener("change", async (event) => {
    const list = event.target.files;
    if (!list || list.length === 0) return;
    const folder = (list[0].webkitRelativePath || "").split("/")[0] || "files";
    start({ key: "local:" + folder, label: folder, files: readLocalFiles(list) });
  });

  document.getElementById("archive").addEventListener("change", (event) => {
    const file = event.target.files && event.target.files[0];
    if (file) start({ key: "local:" + file.name, label: file.name, files: readLocalFiles([file]) });
  });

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
  const dropHint = document.getElementById("drop-hint");
  stage.addEventListener("dragover", (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    dropHint.hidden = false;
  });
  stage.addEventListener("dragleave", () => { dropHint.hidden = true; });
  stage.addEventListener("drop", async (event) => {
    event.preventDefault();
    dropHint.hidden = true;
    try {
      const { folder, files } = await droppedFiles(event.dataTransfer);
      start({ key: "local:" + folder, label: folder, files: readLocalFiles(files) });
    } catch (error) {
      setStatus(`Cannot read what was dropped: ${error.message || error}`, true);
    }
  });

  // --- Running the reader ------------------------------------------------------------------------
  let lastSource = null;
  function restart() {
    if (lastSource) start(lastSource);
  }

  // Keeps the reader's index whenever the reader has written it: it writes a new file and
  // renames it over the old one. Files only read are left alone.
  function watchIndex(FS, key) {
    const isIndex = (path) => typeof path === "string" && path.startsWith("/magazine/") &&
      path.slice(10).toUpperCase() === indexName;
    const save = (path) => {
      try {
        storeIndex(key, FS.readFile(path));
      } catch (error) { /* gone again: nothing to keep */ }
    };
    const rename = FS.rename;
    FS.rename = (from, to) => {
      rename(from, to);
      if (isIndex(to)) save(to);
    };
    const close = FS.close;
    FS.close = (stream) => {
      const path = stream.path;
      const written = (stream.flags & 3) !== 0;  // opened for writing
      close(stream);
      if (written && isIndex(path)) save(path);
    };
  }

  function installFiles(FS, files, storedIndex) {
    FS.mkdir("/magazine");
    for (const file of files) FS.writeFile("/magazine/" + file.name, file.data);
    if (!storedIndex) return;
    const shipped = files.find((file) => file.name.toUpperCase() === indexName);
    FS.writeFile("/magazine/" + (shipped ? shipped.name : indexName), storedIndex);
  }

  // Another magazine replaces the running reader: the old one is left waiting for good at its
  // next wait, drawing and taking nothing, and is collected with its memory.
  function start(source) {
    if (reader) reader.abandoned = true;
    if (inputWaiter) inputWaiter = null;
    keyQueue.length = 0;
    heldKeys.clear();
    lastSource = source;
    const state = { ended: null, abandoned: false, report: "" };
    reader = state;
    window.marziplexStats.ended = null;
    window.marziplexStats.magazine = source.key;
    canvas.hidden = true;
    setStatus(`Loading ${source.label}…`);
    const data = Promise.all([source.files, loadStoredIndex(source.key)]);
    const args = [params.get("card") || "vbe2"];
    if (modes[params.get("mode")]) args.push(modes[params.get("mode")]);
    const hooks = {
      takeKeyEvent: () => {
        if (state.abandoned) return -1;
        window.marziplexStats.queued = Math.max(0, keyQueue.length - 1);
        return keyQueue.length > 0 ? keyQueue.shift() : -1;
      },
      waitForInput: (millis) => new Promise((resolve) => {
        if (state.abandoned) return;
        window.marziplexStats.waits++;
        if (keyQueue.length > 0) return resolve();
        const timer = millis >= 0 ? setTimeout(() => {
          inputWaiter = null;
          if (!state.abandoned) resolve();
        }, millis) : null;
        inputWaiter = () => { if (timer !== null) clearTimeout(timer); resolve(); };
      }),
      present: (pointer, width, height) => {
        if (!state.abandoned) present(module, pointer, width, height);
      },
      textScreen: (pointer, columns, rows) => {
        if (!state.abandoned) textScreen(module, pointer, columns, rows);
      },
      programEnded: (status) => {
        if (state.abandoned) return;
        state.ended = status;
        window.marziplexStats.ended = status;
        const failure = status === 0 ? "" : ` (exit status ${status})`;
        // A failed run's report says why; the status alone would hide it.
        const ending = status !== 0 && state.report ? state.report : "the reader has ended";
        setStatus(`${source.label}: ${ending}${failure}. Press a key or click to start it again.`,
          status !== 0);
      },
    };
    let module = null;
    window.marziplexLoader.readerCode.then(() => createMarziplex({
      arguments: args,
      marziplex: hooks,
      stdin: () => null,
      stdout: () => {},
      stderr: reportWriter(state),
      preRun: [(m) => {
        window.marziplexStats.runtimeReady = performance.now();
        module = m;
        m.addRunDependency("magazine");
        data.then(([files, storedIndex]) => {
          window.marziplexStats.dataReady = performance.now();
          installFiles(m.FS, files, storedIndex);
          watchIndex(m.FS, source.key);
          setStatus(source.label);
          m.removeRunDependency("magazine");
        }, (error) => {
          setStatus(`Cannot load ${source.label}: ${error.message}`, true);
          state.ended = -1;
        });
      }],
      onAbort: (what) => setStatus(`The reader stopped: ${what}`, true),
    })).catch((error) => setStatus(`Cannot start the reader: ${error.message || error}`, true));
  }

  const early = window.marziplexLoader.siteMagazine;
  if (early.error) setStatus(early.error, true);
  else start(early);
  stage.focus();
})();
