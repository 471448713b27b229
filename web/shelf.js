// The shelf's controls: filtering the magazines by name as one types, and sorting them by name
// or date. The shelf is complete in the page itself (each magazine's name and dates are in its
// data- attributes), so this works from a plain file host or from disk, and with scripts off
// the list simply stays in name order.
"use strict";

(() => {
  const shelf = document.getElementById("shelf");
  const filter = document.getElementById("shelf-filter");
  const sort = document.getElementById("shelf-sort");
  if (!shelf || !filter || !sort) return;
  const magazines = [...shelf.querySelectorAll("li.magazine")];

  // A polite word when the filter leaves nothing, so that a screen reader hears it too.
  const empty = document.createElement("p");
  empty.id = "shelf-empty";
  empty.setAttribute("role", "status");
  shelf.after(empty);

  const byName = (a, b) => a.dataset.name.localeCompare(b.dataset.name);
  // Magazines without dates go last in either direction: their place is not known.
  function byDate(field, direction) {
    return (a, b) => {
      const x = a.dataset[field] || "", y = b.dataset[field] || "";
      if (x === "" || y === "") return (x === "") - (y === "") || byName(a, b);
      return direction * (x < y ? -1 : x > y ? 1 : 0) || byName(a, b);
    };
  }
  const orders = {
    "name": byName,
    "name-desc": (a, b) => byName(b, a),
    "date": byDate("first", 1),
    "date-desc": byDate("last", -1),
  };

  function applyFilter() {
    const words = filter.value.trim().toLowerCase();
    let shown = 0;
    for (const magazine of magazines) {
      magazine.hidden = words !== "" && !magazine.dataset.name.includes(words);
      if (!magazine.hidden) shown++;
    }
    empty.textContent = shown === 0 ? `No magazine's name holds “${filter.value.trim()}”.` : "";
  }
  function applySort() {
    const order = orders[sort.value] || byName;
    shelf.append(...[...magazines].sort(order));
  }

  filter.addEventListener("input", applyFilter);
  sort.addEventListener("change", applySort);
  // A browser that kept the controls' values over a reload shows the shelf they describe.
  applyFilter();
  applySort();
})();
