// Headless Chromium driven through the DevTools protocol, with nothing but Node: the browser is
// Debian's, started here with a fresh profile, and spoken to over its WebSocket.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

export const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

export async function launch({ width = 1024, height = 800 } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), "marziplex-chromium-"));
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--mute-audio", `--user-data-dir=${profile}`,
    `--window-size=${width},${height}`, "--remote-debugging-port=0", "about:blank"];
  if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");
  const child = spawn(chromiumPath, flags, { stdio: ["ignore", "ignore", "pipe"] });
  const endpoint = await new Promise((resolve, reject) => {
    let seen = "";
    const timer = setTimeout(() => reject(new Error("chromium did not start: " + seen)), 20000);
    child.stderr.on("data", (chunk) => {
      seen += chunk;
      const match = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
      if (match) { clearTimeout(timer); resolve(match[1]); }
    });
    child.on("exit", (code) => reject(new Error(`chromium ended (${code}): ${seen}`)));
  });
  const browser = new Browser(child, profile, new WebSocket(endpoint));
  await browser.opened;
  return browser;
}

class Browser {
  constructor(child, profile, socket) {
    this.child = child;
    this.profile = profile;
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.opened = new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = () => reject(new Error("cannot reach chromium's DevTools socket"));
    });
    socket.onmessage = (message) => this.receive(JSON.parse(message.data));
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiter) return;
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  // A new tab, attached, with the page, runtime and log domains on.
  async newPage() {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    this.listeners.push((message) => { if (message.sessionId === sessionId) page.event(message); });
    await Promise.all(["Page.enable", "Runtime.enable", "Log.enable", "Performance.enable"]
      .map((method) => page.send(method)));
    return page;
  }

  async close() {
    try { await this.send("Browser.close"); } catch { /* already gone */ }
    await new Promise((done) => {
      if (this.child.exitCode !== null) return done();
      this.child.on("exit", done);
      setTimeout(() => { this.child.kill("SIGKILL"); done(); }, 5000);
    });
    rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.problems = [];  // console errors, exceptions and unhandled rejections
    this.waiters = [];
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  event({ method, params }) {
    if (method === "Runtime.exceptionThrown") {
      this.problems.push("exception: " + (params.exceptionDetails.exception?.description ||
        params.exceptionDetails.text));
    } else if (method === "Runtime.consoleAPICalled" && params.type === "error") {
      this.problems.push("console.error: " + params.args.map((a) => a.value ?? a.description).join(" "));
    } else if (method === "Log.entryAdded" && params.entry.level === "error") {
      this.problems.push("log: " + params.entry.text + (params.entry.url ? ` (${params.entry.url})` : ""));
    }
    this.waiters = this.waiters.filter((waiter) => !(waiter.method === method && waiter.resolve(params)));
  }

  nextEvent(method) {
    return new Promise((resolve) => this.waiters.push({ method, resolve: (p) => (resolve(p), true) }));
  }

  async navigate(url) {
    const loaded = this.nextEvent("Page.loadEventFired");
    await this.send("Page.navigate", { url });
    await loaded;
  }

  // The value of an expression in the page; promises are awaited.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send("Runtime.evaluate",
      { expression, awaitPromise: true, returnByValue: true });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    return result.value;
  }

  // Waits until the expression is true (polling), or fails after timeoutMs.
  async waitFor(expression, timeoutMs = 10000, what = expression) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      if (await this.evaluate(expression)) return;
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error(`timed out waiting for ${what}`);
  }

  async click(x, y) {
    for (const type of ["mousePressed", "mouseReleased"]) {
      await this.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
    }
  }

  // modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift. Enter and Space carry their text, as a real
  // keyboard's do, so that they work a focused button.
  async press(code, modifiers = 0) {
    const key = { ...keyInfo(code), modifiers };
    const text = modifiers === 0 ? keyText[code] : undefined;
    await this.send("Input.dispatchKeyEvent", text === undefined ? { type: "rawKeyDown", ...key }
      : { type: "keyDown", text, unmodifiedText: text, ...key });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
  }

  // A finger's tap, or a swipe from one point to another, on the touch screen.
  async touch(points) {
    const [first, ...rest] = points;
    await this.send("Input.dispatchTouchEvent", { type: "touchStart",
      touchPoints: [{ x: first[0], y: first[1] }] });
    for (const [x, y] of rest) {
      await this.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y }] });
    }
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }
}

const keyText = { Enter: "\r", Space: " " };
const virtualKeys = { Enter: 13, Escape: 27, Tab: 9, Space: 32, ShiftLeft: 16, ArrowUp: 38, ArrowDown: 40, ArrowLeft: 37,
  ArrowRight: 39, PageUp: 33, PageDown: 34, Home: 36, End: 35, F12: 123 };
function keyInfo(code) {
  const fn = /^F(\d+)$/.exec(code);
  const windowsVirtualKeyCode = fn ? 111 + Number(fn[1]) : virtualKeys[code];
  const key = code === "Space" ? " " : code;
  return { code, key, windowsVirtualKeyCode, nativeVirtualKeyCode: windowsVirtualKeyCode };
}
