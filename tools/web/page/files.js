// Reading the files given: picked with the file or folder button, or dropped
// (a dropped folder walked for its files). One model file, its dictionary and
// settings go to the single-car view; an archive, a vehicle list or several
// models make the pack's table, whose rows open their car in the single-car
// view from the pack's bytes. Says which files were taken, and that they are
// being read when that takes a while.
import { CarView } from "./car_view.js";
import { CheckerModule } from "./checker_module.js";
import { MendPanel } from "./mend_panel.js";
import { PackCheck } from "./pack_check.js";
import { changedOnDisk } from "./pack_steps.js";
import { PackTable } from "./pack_table.js";
import { unpacked } from "./packed.js";
import { Page } from "./shared.js";
import { SharedDictionary } from "./shared_dictionary.js";

const byId = Page.byId;
const fileInput = byId("files"), folderInput = byId("folder"), chosen = byId("chosen"), drop = byId("drop");
const reading = byId("reading"), packProgress = byId("pack-progress");
const kindOf = CheckerModule.kindOf;

// Says that files are being read when that takes more than half a second;
// the returned function ends it.
function readingSign(names) {
  const timer = setTimeout(function () {
    reading.textContent = "reading " + names.join(", ") + "…";
    reading.hidden = false;
  }, 500);
  return function () { clearTimeout(timer); reading.hidden = true; };
}

// A row's car in the single-car view: its two files' bytes as the pack gave
// them, its model number when the vehicle list gave one.
async function openCar(pack, car) {
  const started = performance.now();
  const done = readingSign([car.modelFile, car.dictionaryFile]);
  try {
    CarView.takeFile("model", await pack.part(car.modelFile, car.modelPart));
    CarView.takeFile("dictionary", await pack.part(car.dictionaryFile, car.dictionaryPart));
    if (car.number !== null) CarView.takeModelNumber(car.number);
    CarView.takePackCar(function (args, bytes, renewPast) { return pack.open(car, args, bytes, renewPast); });
    MendPanel.forCar(car);
    const settings = CarView.settings();
    chosen.textContent = car.modelFile + ", " + car.dictionaryFile + (settings ? ", " + settings.name : "");
    await CarView.run(started);
  } finally {
    done();
  }
  CarView.scrollIntoView();
}

// More than one model or dictionary, an archive or a vehicle list: the table;
// otherwise the one car.
async function isPack(list) {
  let models = 0, dictionaries = 0, other = false;
  for (const f of list) {
    const kind = await kindOf(f.name);
    if (kind === "model") ++models;
    else if (kind === "dictionary") ++dictionaries;
    else if (kind !== "settings" && kind !== "other") other = true;
  }
  return other || models > 1 || dictionaries > 1;
}

async function takePack(list) {
  const started = performance.now();
  CarView.showFailure([]);
  const done = readingSign(list.map(function (f) { return f.name; }));
  try {
    let settings = null;
    for (const f of list) if (await kindOf(f.name) === "settings") settings = f;
    if (settings) {
      CarView.takeFile("settings", { name: settings.name, bytes: new Uint8Array(await settings.arrayBuffer()) });
    }
    chosen.textContent = list.length + " files: " + list.slice(0, 4).map(function (f) { return f.name; }).join(", ") +
      (list.length > 4 ? ", …" : "");
    const pack = await PackCheck.check(list, CarView.settings(), function (checked, all) {
      reading.textContent = "checked " + checked + " of " + all + " cars…";
      reading.hidden = false;
      packProgress.max = Math.max(all, 1);
      packProgress.value = checked;
      packProgress.hidden = false;
    });
    PackTable.show(pack, function (car) { return openCar(pack, car); });
    Page.note({ packWorkers: pack.workers, packShares: pack.shares });
  } catch (failure) {
    // A pack given meanwhile shows its own table.
    if (failure.stale) return;
    PackTable.hide();
    CarView.showFailure([changedOnDisk(Page.failureText(failure))]);
  } finally {
    done();
    packProgress.hidden = true;
  }
  Page.count("packs", { packMs: performance.now() - started });
}

// Files are sorted by their ending; anything else is named and left alone. A
// model file or dictionary past the readers' limit is refused unread.
async function take(list) {
  const started = performance.now();
  PackTable.hide();
  const ignored = [];
  const done = readingSign(list.map(function (f) { return f.name; }));
  try {
    for (const file of list) {
      const kind = { model: "model", dictionary: "dictionary", settings: "settings" }[await kindOf(file.name)];
      if (!kind) { ignored.push(file.name); continue; }
      const refusal = kind === "settings" ? "" : await CheckerModule.sizeRefusal(file);
      CarView.takeFile(kind, { name: file.name, refusal: refusal,
                               bytes: refusal ? null : new Uint8Array(await file.arrayBuffer()) });
    }
    chosen.textContent = CarView.names().join(", ") +
      (ignored.length ? " (not a .dff, .txd or .ini file: " + ignored.join(", ") + ")" : "");
    await CarView.run(started);
  } finally {
    done();
  }
}

// The game's shared vehicle.txd, given with a car or a pack, is taken as the
// shared dictionary: it is no car's own, and no reason to make a pack.
async function withoutShared(files) {
  const shared = files.filter(SharedDictionary.isShared);
  if (shared.length) await SharedDictionary.take(shared[shared.length - 1]);
  return { list: files.filter(function (f) { return !SharedDictionary.isShared(f); }), shared: shared.length > 0 };
}

async function takeAny(fileList) {
  const { list, shared } = await withoutShared(Array.from(fileList));
  if (!list.length) {
    // The shared dictionary alone: the car shown drawn with it; a pack's rows take it when opened.
    if (shared && PackTable.shownFiles() === null && CarView.names().length) await CarView.run(performance.now());
    return;
  }
  if (await isPack(list)) return takePack(list);
  // Settings alone while a pack is shown: the pack again, with them.
  const packFiles = PackTable.shownFiles();
  let settingsOnly = list.length > 0 && packFiles !== null;
  for (const f of list) settingsOnly = settingsOnly && await kindOf(f.name) === "settings";
  return settingsOnly ? takePack(packFiles.concat(list)) : take(list);
}

// A dropped folder is walked for its files.
async function droppedFiles(transfer) {
  const entries = Array.from(transfer.items || []).map(function (item) {
    return item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
  });
  if (!entries.some(function (entry) { return entry && entry.isDirectory; })) return Array.from(transfer.files);
  const found = [];
  const walk = async function (entry) {
    if (entry.isFile) {
      found.push(await new Promise(function (ok, fail) { entry.file(ok, fail); }));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise(function (ok, fail) { reader.readEntries(ok, fail); });
        if (!batch.length) break;
        for (const child of batch) await walk(child);
      }
    }
  };
  for (const entry of entries) if (entry) await walk(entry);
  return found;
}

// The sample car (tools/sample), a police car drawn by code, gzipped in
// packed as text (packed.js), taken as if its two files were given.
const kSample = [["model", "sample.dff", "@SAMPLE_MODEL_PACKED@"],
                 ["dictionary", "sample.txd", "@SAMPLE_DICTIONARY_PACKED@"]];
async function takeSample() {
  const started = performance.now();
  PackTable.hide();
  for (const [kind, name, text] of kSample) {
    const bytes = await unpacked(text);
    CarView.takeFile(kind, { name: name, refusal: "", bytes: new Uint8Array(bytes) });
  }
  chosen.textContent = "the sample car: " + CarView.names().join(", ");
  await CarView.run(started);
}

byId("try-sample").addEventListener("click", takeSample);
// The inputs stand hidden behind buttons that say what each takes.
byId("pick-files").addEventListener("click", function () { fileInput.click(); });
byId("pick-folder").addEventListener("click", function () { folderInput.click(); });
byId("pick-shared").addEventListener("click", function () { byId("shared-txd").click(); });
fileInput.addEventListener("change", function () {
  takeAny(fileInput.files).then(function () { fileInput.value = ""; });
});
folderInput.addEventListener("change", function () {
  withoutShared(Array.from(folderInput.files)).then(function (given) { return takePack(given.list); })
    .then(function () { folderInput.value = ""; });
});
document.addEventListener("dragover", function (e) { e.preventDefault(); drop.classList.add("over"); });
document.addEventListener("dragleave", function () { drop.classList.remove("over"); });
document.addEventListener("drop", function (e) {
  e.preventDefault();
  drop.classList.remove("over");
  droppedFiles(e.dataTransfer).then(takeAny, function () {
    // Some browsers keep a dropped folder from a page opened from disk.
    PackTable.hide();
    CarView.showFailure(["this browser did not let the page read the dropped folder: pick it with the folder"
                         + " button instead"]);
  });
});
