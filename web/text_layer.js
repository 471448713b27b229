// The reader's words beside its canvas: what each screen says (the issue list with its marked
// row, a menu's entries, an article's page, the about box, messages) as real text for screen
// readers. The reader sends a screen only when it says something new; the page rebuilds the
// text layer from it and announces what changed through a polite live region.
"use strict";

window.marziplexWords = (() => {
  // Code page 437's upper half; the lower half is ASCII.
  const upper = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
  const kinds = ["none", "list", "menu", "article", "about", "credits"];
  const roles = ["heading", "entry", "selected", "line", "message"];

  function character(code) {
    if (code >= 128) return upper[code - 128];
    return code >= 32 && code < 127 ? String.fromCharCode(code) : " ";
  }
  // The reader's encoding: the kind as a digit, then one item a line, its role as a digit first.
  function decode(bytes) {
    const kind = kinds[bytes[0] - 48] || "none";
    const items = [];
    let role = null, text = "";
    for (let i = 1; i < bytes.length; i++) {
      const code = bytes[i];
      if (role === null) role = roles[code - 48] || "line";
      else if (code === 10) {
        items.push({ role, text });
        role = null;
        text = "";
      } else text += character(code);
    }
    return { kind, items };
  }

  const heading = (screen) => (screen.items.find((item) => item.role === "heading") || {}).text || "";
  const selected = (screen) => (screen.items.find((item) => item.role === "selected") || {}).text;
  const entries = (screen) => screen.items.filter((i) => i.role === "entry" || i.role === "selected")
    .map((i) => i.text).join("\n");

  function element(tag, text, attributes = {}) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    return node;
  }
  // Headings, a list box of the entries with the marked one selected, paragraphs of text.
  function render(layer, screen) {
    const nodes = [];
    let list = null;
    for (const item of screen.items) {
      if (item.role === "entry" || item.role === "selected") {
        if (!list) nodes.push(list = element("ul", undefined, { role: "listbox",
          "aria-label": screen.kind === "list" ? "Issues" : "Menu" }));
        list.appendChild(element("li", item.text, { role: "option",
          "aria-selected": String(item.role === "selected") }));
        continue;
      }
      list = null;
      nodes.push(item.role === "heading" ? element("h1", item.text) : element("p", item.text));
    }
    layer.replaceChildren(...nodes);
  }

  // What a listener is told: the marked entry when only the bar moved, else the screen's
  // heading and its first words.
  function announcement(previous, screen) {
    const moved = previous && previous.kind === screen.kind && entries(previous) === entries(screen);
    if (moved && screen.kind !== "article") return selected(screen) || "";
    if (screen.kind === "article") {
      // The page's lines run on as the sentences they are, after the title of a new article.
      const lines = screen.items.filter((i) => i.role === "line").slice(0, 2).map((i) => i.text);
      const opened = !previous || previous.kind !== "article" || heading(previous) !== heading(screen);
      return [opened ? `${heading(screen)}.` : "", ...lines].filter(Boolean).join(" ");
    }
    const marked = selected(screen);
    return [heading(screen), marked ? `${marked}, selected` : ""].filter(Boolean).join(". ");
  }

  // The layer, the live region and the page's title follow the screen: the title names the
  // article and the issue open, the issue being the one marked on the list when it was left.
  let openIssue = "";
  function follow(layer, announcer, previous, screen, label) {
    render(layer, screen);
    announcer.textContent = announcement(previous, screen);
    if (screen.kind === "list") openIssue = selected(screen) || "";
    const place = screen.kind === "list" ? [] : [openIssue];
    if (screen.kind === "article") place.unshift(heading(screen));
    document.title = [...place, label, "Marziplex"].filter(Boolean).join(" – ");
  }

  return { decode, follow };
})();
