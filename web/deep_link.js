// Deep links into the reader: ?magazine=NAME&issue=N&article=K (or &menu=M) opens the reader
// with the menus already walked. The magazine's listing (magazine.json) carries, for every
// article and menu, the keys that reach it from the reader's first screen; the page presses
// them before anyone else's key, so the reader itself does the walking and shows exactly what
// it would have shown had a person pressed them.
"use strict";

window.marziplexDeepLink = (() => {
  // The keys a path may hold: the reader's moving keys, nothing that could leave it or reach the
  // wave. A listing that names others is damaged, and its path is not followed.
  const walkingKeys = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter",
    "Escape", "Home", "End", "PageUp", "PageDown"]);
  const longestPath = 10000;
  const number = (text) => typeof text === "string" && /^\d{1,9}$/.test(text) ? String(Number(text)) : null;
  const own = (object, key) => object !== null && typeof object === "object" &&
    !Array.isArray(object) && Object.prototype.hasOwnProperty.call(object, key);

  // The place the address names, or null when it names none. An issue alone is its first menu,
  // as its Enter opens it.
  function placeOf(params) {
    if (!params.has("issue")) return null;
    const place = { issue: number(params.get("issue")) ?? params.get("issue") };
    if (params.has("article")) {
      place.kind = "article";
      place.number = number(params.get("article")) ?? params.get("article");
    } else {
      place.kind = "menu";
      place.number = params.has("menu") ? number(params.get("menu")) ?? params.get("menu") : "0";
    }
    return place;
  }

  function validPath(keys) {
    return Array.isArray(keys) && keys.length <= longestPath && keys.every((key) => walkingKeys.has(key));
  }
  function pathOf(paths, place) {
    if (!own(paths, place.issue)) return null;
    const table = paths[place.issue][place.kind === "article" ? "articles" : "menus"];
    if (!own(table, place.number) || !validPath(table[place.number])) return null;
    return table[place.number];
  }

  function missingPlace(place) {
    const where = place.kind === "article" ? `article ${place.number} in issue ${place.issue}`
      : `menu ${place.number} in issue ${place.issue}`;
    return `This magazine has no ${where}: showing its list`;
  }

  // The menu an article is opened from: the menu whose own path is the longest that the
  // article's path begins with (its path walks through that menu), or null.
  function menuOf(paths, place, keys) {
    const menus = own(paths[place.issue], "menus") ? paths[place.issue].menus : {};
    let best = null;
    for (const [menu, menuKeys] of Object.entries(menus)) {
      if (!validPath(menuKeys) || menuKeys.length >= keys.length) continue;
      if (!menuKeys.every((key, i) => key === keys[i])) continue;
      if (best === null || menuKeys.length > menus[best].length) best = menu;
    }
    return best;
  }

  // What the address asks of the reader: the keys to press, the words for the status line when
  // the place is not there, and for an article the address of the menu it is opened from.
  function plan(params, paths) {
    const place = placeOf(params);
    if (place === null) return { keys: [] };
    const keys = pathOf(paths, place);
    if (keys === null) return { keys: [], problem: missingPlace(place) };
    if (place.kind !== "article") return { keys };
    const menu = menuOf(paths, place, keys);
    return { keys, article: true, menuSearch: menuSearch(location.search, menu) };
  }

  // The address's query with the article left out and the menu put in, the rest as it was
  // written (URLSearchParams would escape the magazine's slashes).
  function menuSearch(search, menu) {
    const parts = search.replace(/^\?/, "").split("&")
      .filter((part) => !/^(article|menu)(=|$)/.test(part));
    if (menu !== null) parts.push(`menu=${menu}`);
    return "?" + parts.join("&");
  }

  // The running reader's deep link: the article it is to open, and whether the address of the
  // open article has been pushed, so that the back button leaves it.
  let run = null;

  // Follows the address's deep link in a reader that has its magazine and has not yet read a
  // key. page: queueFirst(codes) puts keys before any in the queue, press(code) presses one,
  // inArticle() says whether an article is shown, report(text) writes the status line.
  function follow(paths, page) {
    const link = plan(new URLSearchParams(location.search), paths);
    if (link.problem) page.report(link.problem);
    page.queueFirst(link.keys);
    run = { page, article: link.article ? link : null, pushed: false, leftAt: null,
      reopenKey: link.article ? link.keys[link.keys.length - 1] : null };
  }

  // Each screen the reader shows. Once the linked article is open, the address of the menu it
  // was opened from goes under it in the history, so that going back leaves the article.
  function screenShown(kind) {
    if (!run || !run.article || kind !== "article") return;
    const articleAddress = location.href;
    history.replaceState(null, "", run.article.menuSearch);
    history.pushState({ marziplexArticle: true }, "", articleAddress);
    run.article = null;
    run.pushed = true;
    if (window.marziplexStats) window.marziplexStats.deepLinkFrame = window.marziplexStats.lastPresent;
  }

  const keysPassed = () => (window.marziplexStats ? window.marziplexStats.keysPassed : 0);
  // Back from the article's address: Escape, as leaving the article by its key would. Forward
  // onto it again, when no key was pressed since: the menu stands as Escape left it, its
  // highlight on the article's entry, so the key that opened the article opens it again.
  window.addEventListener("popstate", (event) => {
    if (!run || !run.pushed) return;
    if (run.page.inArticle()) {
      run.page.press("Escape");
      run.leftAt = keysPassed();
    } else if (event.state && event.state.marziplexArticle && run.leftAt === keysPassed()) {
      run.page.press(run.reopenKey);
      run.leftAt = null;
    }
  });

  // Another magazine replaces the reader: its deep link is over.
  function stop() {
    run = null;
  }

  return { plan, follow, screenShown, stop };
})();
