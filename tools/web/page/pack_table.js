// A whole pack's table: every car of the files given in one row, the filter
// to the cars with light nodes, the table copied as tab-separated text, the
// pack mended and offered for download, each row then saying what the mend
// made of its car; a row's click marks the row and hands its car to the
// opener given with the table.
import { MendPanel } from "./mend_panel.js";
import { Page } from "./shared.js";

const byId = Page.byId;
const packBox = byId("pack"), carsBody = byId("cars").tBodies[0], onlyLights = byId("only-lights");
const mendButton = byId("mend-pack"), progress = byId("mending"), mendSummary = byId("pack-mend-summary");
const mendProblems = byId("pack-mend-problems"), downloads = byId("pack-downloads");
const mendProgress = byId("mend-progress");
// The pack shown (as PackCheck.check gives it), and what opens a row's car.
let pack = null, open = null;

function fillRows() {
  carsBody.textContent = "";
  const rows = document.createDocumentFragment();
  pack.table.rows.forEach(function (row) {
    if (onlyLights.checked && !row.hasLightNodes) return;
    const tr = document.createElement("tr");
    tr.dataset.car = String(row.car);
    [row.number === null ? "?" : String(row.number), row.model, row.dictionary, row.nodes.join(", "), row.text]
      .forEach(function (text, c) {
        const td = document.createElement("td");
        td.textContent = text;
        if (c === 4) td.className = row.outcome;
        tr.appendChild(td);
      });
    // What the pack's mend made of the car, under its outcome.
    if (row.mend) tr.cells[4].appendChild(Page.element("div", row.mend, "mend-line"));
    rows.appendChild(tr);
  });
  carsBody.appendChild(rows);
}

// `opener(car)` is called with a row's car (one of result.cars) when its row is clicked.
function show(result, opener) {
  pack = result;
  open = opener;
  packBox.hidden = false;
  byId("pack-summary").textContent = result.table.summary;
  Page.showText(byId("pack-notes"), result.notes.join("\n"));
  onlyLights.checked = result.table.large;
  Page.dropLinks(downloads);
  Page.showText(mendSummary, "");
  Page.showText(mendProblems, "");
  progress.textContent = "";
  mendProgress.hidden = true;
  mendButton.disabled = false;
  fillRows();
}

// The pack mended: its rows again with what the mend made of each car, the
// count, and the files to download.
async function mendPack() {
  const mending = pack;
  mendButton.disabled = true;
  Page.dropLinks(downloads);
  let mended = null, failure = null;
  try {
    const picks = function (c) { return MendPanel.picksOf(mending.cars[c]); };
    mended = await mending.mend(pack.table.rows, picks, function (done, all) {
      if (pack !== mending) return;
      progress.textContent = "mending " + done + " of " + all + " cars…";
      mendProgress.max = Math.max(all, 1);
      mendProgress.value = done;
      mendProgress.hidden = false;
    });
  } catch (thrown) {
    failure = thrown;
  }
  // Another pack given meanwhile has a table of its own.
  if (pack !== mending) return;
  if (mended) {
    pack.table = mended.table;
    fillRows();
    // Mended counts only the cars that light now; the rows show each mended car's outcome.
    const dark = pack.table.rows.filter(function (row) { return row.outcome === "neverLights"; }).length;
    Page.showText(mendSummary, mended.mended + (mended.mended === 1 ? " car" : " cars") + " mended, " + mended.waiting +
                  (mended.waiting === 1 ? " needs" : " need") + " a choice, " + dark + " still never " +
                  (dark === 1 ? "lights" : "light") + (mended.downloads.length ? "" : "; nothing to download"));
    Page.showText(mendProblems, mended.problems.join("\n"));
    mended.downloads.forEach(function (file) { downloads.appendChild(Page.downloadLink(file.name, file.blob)); });
  } else {
    Page.showText(mendProblems, Page.failureText(failure));
  }
  downloads.hidden = !downloads.firstChild;
  progress.textContent = "";
  mendProgress.hidden = true;
  mendButton.disabled = false;
  Page.count("packMends");
}

function hide() { packBox.hidden = true; }

// The files of the pack shown, or null when none is.
function shownFiles() { return packBox.hidden ? null : pack.files; }

onlyLights.addEventListener("change", fillRows);
mendButton.addEventListener("click", mendPack);
byId("copy-table").addEventListener("click", function () {
  const done = function (word) { byId("copied").textContent = word; };
  // A page opened from disk may be refused the clipboard's own interface; a
  // selected text copied the old way still goes.
  const fallback = function () {
    const area = document.createElement("textarea");
    area.value = pack.table.text;
    document.body.appendChild(area);
    area.select();
    const copied = document.execCommand("copy");
    area.remove();
    done(copied ? "copied" : "the browser did not allow copying");
  };
  (navigator.clipboard ? navigator.clipboard.writeText(pack.table.text) : Promise.reject())
    .then(function () { done("copied"); }, fallback);
});
carsBody.addEventListener("click", function (e) {
  const tr = e.target.closest("tr");
  if (!tr) return;
  Array.from(carsBody.rows).forEach(function (row) { row.classList.toggle("open", row === tr); });
  open(pack.cars[Number(tr.dataset.car)]);
});

export const PackTable = { show: show, hide: hide, shownFiles: shownFiles };
