// One car's verdict, on the checker page and the drive's own page alike. Its
// verdictTable gives it as a table of its own, one row per light node, whose
// cells wrap in a narrow window, then the whole vehicle's lines and why the
// car never lights; the words are all the check's, the page only lays them
// out. Without that table the verdict is preformatted text (notes), shown as
// it is.
function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}

function tableOf(verdict) {
  const table = element("table", undefined, "verdict-table");
  const headRow = table.createTHead().insertRow();
  verdict.head.forEach(function (title) { headRow.appendChild(element("th", title)); });
  const body = table.createTBody();
  verdict.rows.forEach(function (cells) {
    const row = body.insertRow();
    cells.forEach(function (text) { row.appendChild(element("td", text)); });
  });
  return table;
}

// Shows the verdict of `answer` in `box`, or hides the box when there is none.
function show(box, answer) {
  box.textContent = "";
  const verdict = answer.verdictTable;
  if (!verdict) {
    box.appendChild(element("pre", answer.notes));
    box.hidden = !answer.notes;
    return;
  }
  if (verdict.rows.length) box.appendChild(tableOf(verdict));
  if (verdict.lines.length) {
    const lines = element("ul", undefined, "verdict-lines");
    verdict.lines.forEach(function (line) { lines.appendChild(element("li", line)); });
    box.appendChild(lines);
  }
  if (verdict.neverLights) box.appendChild(element("p", verdict.neverLights, "never-lights"));
  box.hidden = !box.firstChild;
}

function hide(box) {
  box.textContent = "";
  box.hidden = true;
}

export const VerdictView = { show: show, hide: hide };
