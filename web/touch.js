// The reader's keys in the page: KeyboardEvent.code as the usages the reader's key table takes,
// and touch, which is keys too: on a touch screen the reader's keys are buttons below the
// picture, and a gesture on the picture presses the key it stands for, through the page's
// press(code), as the keyboard would.
"use strict";

window.marziplexTouch = (() => {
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

  // Each key's accessible name, its KeyboardEvent.code and its face on the button.
  const keys = [["Up", "ArrowUp", "↑"], ["Down", "ArrowDown", "↓"],
    ["Left", "ArrowLeft", "←"], ["Right", "ArrowRight", "→"], ["Enter", "Enter", "Enter"],
    ["Escape", "Escape", "Escape"], ["Page Up", "PageUp", "Page Up"],
    ["Page Down", "PageDown", "Page Down"],
    ["Home", "Home", "Home"], ["End", "End", "End"]];
  // The function keys (the wave's hidden sequence among them) stay in a drawer.
  const fKeys = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12].map((n) => [`F${n}`, `F${n}`, `F${n}`]);

  function addButtons(row, list, press) {
    for (const [name, code, face] of list) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = face;
      button.setAttribute("aria-label", name);
      button.dataset.key = code;
      button.addEventListener("click", (event) => press(code, event.timeStamp));
      row.appendChild(button);
    }
  }

  // What a gesture on the picture means: a tap is Enter, a swipe right is Escape, and a swipe
  // up or down turns the page in an article and moves the bar elsewhere.
  function gestureKey(dx, dy, inArticle) {
    const reach = 30;  // CSS pixels: less is a tap that wobbled
    if (Math.abs(dx) < reach && Math.abs(dy) < reach) return "Enter";
    if (Math.abs(dx) > Math.abs(dy)) return dx > 0 ? "Escape" : null;
    if (dy < 0) return inArticle ? "PageDown" : "ArrowDown";
    return inArticle ? "PageUp" : "ArrowUp";
  }

  function watchGestures(picture, press, inArticle) {
    let start = null;
    picture.addEventListener("touchstart", (event) => {
      const touch = event.changedTouches[0];
      start = event.touches.length === 1 ? { x: touch.clientX, y: touch.clientY } : null;
    }, { passive: true });
    picture.addEventListener("touchend", (event) => {
      if (event.cancelable) event.preventDefault();  // no click follows: the gesture was the key
      if (!start) return;
      const touch = event.changedTouches[0];
      const code = gestureKey(touch.clientX - start.x, touch.clientY - start.y, inArticle());
      start = null;
      if (code) press(code, event.timeStamp);
    });
    picture.addEventListener("touchcancel", () => { start = null; });
  }

  // press(code, timeStamp) sends a key; inArticle() says whether an article is open.
  function install({ picture, keyRow, fKeyRow, press, inArticle }) {
    addButtons(keyRow, keys, press);
    addButtons(fKeyRow, fKeys, press);
    watchGestures(picture, press, inArticle);
  }

  return { install, gestureKey, usages, readerKeys };
})();
