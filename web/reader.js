// The page around the reader: where the magazine comes from, the canvas, the keys, the
// status line, the buttons, and the reader's index kept in the browser's storage.
"use strict";

(() => {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const stage = document.getElementById("stage");
  const statusLine = document.getElementById("status");
  const params = new URLSearchParams(location.search);
  const loader = window.marziplexLoader;
  const modes = { "103": "$103", "105": "$105", "107": "$107" };

  const { usages, readerKeys } = window.marziplexTouch;
  let reader = null;  // the running reader's state, or null before the first start
  let inArticle = false;  // the screen shows an article: a swipe turns its page

  function setStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle("error", Boolean(isError));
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
    layer.replaceChildren();  // the text screen speaks for itself
    spoken = null;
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

  // What the graphics screens say, as the reader tells it: the text layer, the live region and
  // the page's title follow it.
  const layer = document.getElementById("screen-layer");
  let spoken = null;  // the screen last described
  function screenWords(module, pointer, length, label) {
    const screen = window.marziplexWords.decode(module.HEAPU8.subarray(pointer, pointer + length));
    window.marziplexWords.follow(layer, document.getElementById("announce"), spoken, screen, label);
    inArticle = screen.kind === "article";
    window.marziplexDeepLink.screenShown(screen.kind);
    spoken = screen;
    const stats = window.marziplexStats;
    stats.screens++;
    if (stats.textKeyAt !== null) {
      stats.keyToText.push(performance.now() - stats.textKeyAt);
      stats.textKeyAt = null;
    }
  }

  window.marziplexStats = { frames: 0, lastPresent: null, firstFrame: null, keyAt: null,
    keyToFrame: [], ended: null, queued: 0, waits: 0, keysPassed: 0, screenshots: 0,
    screens: 0, textKeyAt: null, keyToText: [], progress: [], fetching: 0,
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
    window.marziplexStats.keysPassed++;
    window.marziplexStats.queued = keyQueue.length;
    if (down && window.marziplexStats.keyAt === null) window.marziplexStats.keyAt = at;
    if (down && window.marziplexStats.textKeyAt === null) window.marziplexStats.textKeyAt = at;
    wakeReader();
  }

  // A key pressed on one of the page's own controls is the control's: Enter and Space work it,
  // Tab moves on, and Escape hands the keyboard back to the reader.
  function onControl(event) {
    const target = event.target;
    return target instanceof Element && target !== stage && target !== document.body &&
      target !== document.documentElement;
  }
  function onKey(event) {
    const down = event.type === "keydown";
    // A button acts on Space's release: a control's key stays its own.
    if (!down && swallowed.delete(event.code)) return onControl(event) || event.preventDefault();
    if (down && (event.code === "Enter" || event.code === "NumpadEnter") && event.altKey) {
      swallowed.add(event.code);
      event.preventDefault();
      return toggleFullscreen();
    }
    // Print Screen arrives as a release only in most browsers.
    if (!down && event.code === "PrintScreen") return saveScreenshot();
    // Tab moves between the page's controls, the reader's stage among them.
    if (down && (onControl(event) || event.code === "Tab")) {
      swallowed.add(event.code);
      if (event.code === "Escape") {
        event.preventDefault();
        stage.focus();
      }
      return;
    }
    const usage = usages[event.code];
    if (usage === undefined || !reader || reader.ended !== null) return;
    if (!down && !heldKeys.has(usage)) return;  // pressed before the reader had the keyboard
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
    if (onControl(event) && event.target !== canvas) return;
    stage.focus();
    if (reader && reader.ended === null && textMode) {
      queueKey(usages.Space, true, event.timeStamp);
      queueKey(usages.Space, false, event.timeStamp);
    }
  });

  // --- Touch -----------------------------------------------------------------------------------
  // Touch is keys: the on-screen buttons and the gestures on the picture press the reader's own
  // keys, as the keyboard would.
  function tapKey(code, at) {
    if (!reader || reader.ended !== null) return;
    queueKey(usages[code], true, at);
    queueKey(usages[code], false, at);
  }
  window.marziplexTouch.install({ picture: canvas, keyRow: document.getElementById("key-row"),
    fKeyRow: document.getElementById("f-key-row"), inArticle: () => inArticle,
    // On the text screen a tap stands for any key, as a click does: Space.
    press: (code, at) => tapKey(textMode && code === "Enter" ? "Space" : code, at) });

  // A deep link's keys go before any a person pressed while the reader loaded.
  const deepLinkPage = { press: (code) => tapKey(code, performance.now()),
    inArticle: () => inArticle, report: (text) => setStatus(text, true), queueFirst: (codes) => {
      keyQueue.unshift(...codes.flatMap((code) => [usages[code] | 0x100, usages[code]]));
      reader.hurrying = codes.length > 0;  // the walk's timed waits pass at once
    } };

  // --- Buttons --------------------------------------------------------------------------------
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  document.getElementById("fullscreen").addEventListener("click", toggleFullscreen);

  // marziplex-YYYYMMDD-HHMMSS.png in local time.
  function shotName() {
    const now = new Date();
    const local = new Date(now - now.getTimezoneOffset() * 60000).toISOString();
    return `marziplex-${local.slice(0, 10).replace(/-/g, "")}-` +
      `${local.slice(11, 19).replace(/:/g, "")}.png`;
  }
  function saveScreenshot() {
    if (canvas.hidden) return setStatus("There is no picture to save yet.");
    frameCanvas.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = shotName();
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, "image/png");
    window.marziplexStats.screenshots++;
  }
  document.getElementById("shot").addEventListener("click", saveScreenshot);
  // The pickers are real buttons, so the keyboard reaches them; the file inputs stay hidden.
  for (const [button, input] of [["open-folder", "folder"], ["open-archive", "archive"]]) {
    document.getElementById(button).addEventListener("click",
      () => document.getElementById(input).click());
  }

  // --- Opening a magazine of one's own ---------------------------------------------------------
  document.getElementById("folder").addEventListener("change", async (event) => {
    const list = event.target.files;
    if (!list || list.length === 0) return;
    const folder = (list[0].webkitRelativePath || "").split("/")[0] || "files";
    start({ key: "local:" + folder, label: folder, files: loader.readLocalFiles(list) });
  });

  document.getElementById("archive").addEventListener("change", (event) => {
    const file = event.target.files && event.target.files[0];
    if (file) start({ key: "local:" + file.name, label: file.name, files: loader.readLocalFiles([file]) });
  });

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
      const { folder, files } = await loader.droppedFiles(event.dataTransfer);
      start({ key: "local:" + folder, label: folder, files: loader.readLocalFiles(files) });
    } catch (error) {
      setStatus(`Cannot read what was dropped: ${error.message || error}`, true);
    }
  });

  // --- Running the reader ------------------------------------------------------------------------
  let lastSource = null;
  function restart() {
    if (lastSource) start(lastSource);
  }

  // The end of a run, or a start that failed: what happened, why, and the way back in. The
  // picture goes, so that no stale screen looks as if it still listened.
  const ending = document.getElementById("ending");
  const againButton = document.getElementById("again");
  againButton.addEventListener("click", () => {
    restart();
    stage.focus();
  });
  function showEnding(title, reason, isError) {
    canvas.hidden = true;
    document.getElementById("ending-title").textContent = title;
    document.getElementById("ending-reason").textContent = reason;
    againButton.hidden = !lastSource;
    ending.hidden = false;
    setStatus(reason ? `${title}: ${reason.replace(/\s*\n\s*/g, " ")}` : title, isError);
    document.title = `${title} – Marziplex`;
    if (!againButton.hidden) againButton.focus();
  }
  // Why a failed run ended: the program's message on its text screen, else the host's report.
  function failureReason(state, status) {
    const shown = textMode ? screenText.textContent.trim() : "";
    const reason = shown || state.report || "The reader gave no reason.";
    return `${reason}\n(exit status ${status})`;
  }
  const issueCount = (files) => files.filter((file) => /^ISSUE\d{3}\.MRZ$/i.test(file.name)).length;
  function modeArgument() {
    const mode = params.get("mode");
    if (mode === null || modes[mode]) return mode === null ? null : modes[mode];
    modeWarning = `?mode=${mode} is not a mode of the reader (it has 103, 105 and 107): ` +
      "showing 640×480.";
    return null;
  }
  let modeWarning = "";

  function installFiles(FS, files, storedIndex) {
    FS.mkdir("/magazine");
    for (const file of files) if (file.data) FS.writeFile("/magazine/" + file.name, file.data);
    window.marziplexIndex.install(FS, files, storedIndex);
  }

  // Another magazine replaces the running reader: the old one is left waiting for good at its
  // next wait, drawing and taking nothing, and is collected with its memory.
  function start(source) {
    if (reader) reader.abandoned = true;
    window.marziplexDeepLink.stop();
    if (inputWaiter) inputWaiter = null;
    keyQueue.length = 0;
    heldKeys.clear();
    lastSource = source;
    const state = { ended: null, abandoned: false, report: "" };
    reader = state;
    window.marziplexStats.ended = null;
    window.marziplexStats.magazine = source.key;
    canvas.hidden = true;
    ending.hidden = true;
    layer.replaceChildren();
    spoken = null;
    setStatus(`Loading ${source.label}…`);
    document.title = `Loading ${source.label} – Marziplex`;
    const store = window.marziplexIndex;
    const data = Promise.resolve(source.files).then(async (files) => {
      const key = store.keyFor(source.key, files.map((f) => ({ name: f.name, size: f.data ? f.data.length : f.size })));
      return [files, await store.load(key), key, await source.paths];
    });
    data.catch(() => {});  // reported where the reader waits for it
    const args = [params.get("card") || "vbe2"];
    const mode = modeArgument();
    if (mode) args.push(mode);
    const hooks = {
      takeKeyEvent: () => {
        if (state.abandoned) return -1;
        window.marziplexStats.queued = Math.max(0, keyQueue.length - 1);
        return keyQueue.length > 0 ? keyQueue.shift() : -1;
      },
      waitForInput: (millis) => new Promise((resolve) => {
        if (state.abandoned) return;
        window.marziplexStats.waits++;
        if (millis < 0 && keyQueue.length === 0) state.hurrying = false;  // a deep link's walk is done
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
      // The files fetched when the reader opens them (the page's members of the magazine).
      members: () => members,
      fetchMember: loader.memberFetcher(() => members, window.marziplexStats),
      screenWords: (pointer, length) => {
        if (!state.abandoned) screenWords(module, pointer, length, source.label);
      },
      hurrying: () => Boolean(state.hurrying),
      programEnded: (status) => {
        if (state.abandoned) return;
        state.ended = status;
        window.marziplexStats.ended = status;
        if (status === 0) showEnding(`${source.label}: the reader has ended`, "", false);
        else showEnding(`${source.label}: the reader stopped`, failureReason(state, status), true);
      },
    };
    let module = null;
    let members = [];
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
        data.then(([files, storedIndex, indexKey, paths]) => {
          window.marziplexStats.dataReady = performance.now();
          if (state.abandoned) return;
          installFiles(m.FS, files, storedIndex);
          members = files.filter((file) => !file.data);
          store.watch(m.FS, indexKey);
          window.marziplexStats.indexKey = indexKey;
          const issues = issueCount(files);
          setStatus(modeWarning || `Reading ${source.label}: ${issues} ` +
            (issues === 1 ? "issue" : "issues"), Boolean(modeWarning));
          document.title = `${source.label} – Marziplex`;
          if (source.paths) window.marziplexDeepLink.follow(paths, deepLinkPage);
          m.removeRunDependency("magazine");
        }, (error) => {
          if (state.abandoned) return;
          state.ended = -1;
          window.marziplexStats.ended = -1;
          showEnding(`Cannot load ${source.label}`, error.message || String(error), true);
        });
      }],
      onAbort: (what) => {
        if (!state.abandoned) showEnding("The reader stopped", String(what), true);
      },
    })).catch((error) => {
      if (!state.abandoned) showEnding("Cannot start the reader", error.message || String(error), true);
    });
  }

  loader.showProgress(document.getElementById("loading"), (p) =>
    window.marziplexStats.progress.push([p.filesDone, p.files, p.bytesDone, p.bytes]));

  const early = window.marziplexLoader.siteMagazine;
  if (early.error) showEnding("Cannot open the magazine", early.error, true); else start(early);
  stage.focus();
})();
