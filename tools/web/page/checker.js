// The checker: the files picked or dropped go to the WebAssembly build of the
// preview program's own code (kestrune_check in tools/web/checker.cpp), and
// its answer fills the page. Nothing is fetched: the module is right here.
const Checker = (function () {
const WASM = "@WASM_BASE64@";
const byId = function (id) { return document.getElementById(id); };
const fileInput = byId("files"), chosen = byId("chosen"), drop = byId("drop");
const numberInput = byId("model-number"), sirenInput = byId("siren-pattern"), strobeInput = byId("strobe-pattern");
const errorsBox = byId("errors"), settingsBox = byId("settings-lines"), verdictBox = byId("verdict");
const driveBox = byId("drive"), stageChoice = byId("stage-choice"), stageSelect = byId("stage-pick");
const sectionBox = byId("section-box"), reading = byId("reading");
const encoder = new TextEncoder(), decoder = new TextDecoder();

// What has been given so far; a new file of a kind replaces the old one. A
// model file or dictionary too large to read carries its refusal instead of
// its bytes.
const files = { model: null, dictionary: null, settings: null };
// The pattern fields' edits, by the settings key they set ("SirenPattern2"):
// the fields show the picked stage's patterns, from the settings until
// edited; a new settings file or model number drops the edits.
let edits = {};
const fieldKeys = { siren: "SirenPattern", strobe: "StrobePattern" };
// For whoever inspects the page: how many checks ran, how long the last one
// took to its verdict and to its picture (from the files' arrival or the
// edit), and its answer.
const state = { stats: { checks: 0, lastMs: 0, driveMs: 0 }, last: null };
const stats = state.stats;

let module = null, instance = null;
const compiled = WebAssembly.compile(Uint8Array.from(atob(WASM), function (c) { return c.charCodeAt(0); }))
  .then(function (m) { module = m; });

// The few system calls the module imports, answered without a system.
function imports() {
  const view = function () { return new DataView(instance.exports.memory.buffer); };
  const calls = {
    proc_exit: function (code) { throw new Error("the checker stopped (exit code " + code + ")"); },
    fd_write: function (fd, iovs, count, written) {
      const v = view();
      let n = 0;
      for (let i = 0; i < count; ++i) n += v.getUint32(iovs + 8 * i + 4, true);
      v.setUint32(written, n, true);
      return 0;
    },
    environ_sizes_get: function (count, size) { view().setUint32(count, 0, true); view().setUint32(size, 0, true); return 0; },
    args_sizes_get: function (count, size) { view().setUint32(count, 0, true); view().setUint32(size, 0, true); return 0; },
    environ_get: function () { return 0; },
    args_get: function () { return 0; },
    clock_time_get: function (id, precision, out) {
      view().setBigUint64(out, BigInt(Math.round(performance.now() * 1e6)), true);
      return 0;
    },
    emscripten_notify_memory_growth: function () {},
  };
  const wanted = {};
  WebAssembly.Module.imports(module).forEach(function (i) {
    wanted[i.module] = wanted[i.module] || {};
    // Anything else: "not supported here".
    wanted[i.module][i.name] = calls[i.name] || function () { return 52; };
  });
  return wanted;
}

async function ready() {
  await compiled;
  if (!instance) {
    instance = await WebAssembly.instantiate(module, imports());
    if (instance.exports._initialize) instance.exports._initialize();
  }
  return instance.exports;
}

function textAt(e, at) {
  const memory = new Uint8Array(e.memory.buffer);
  let end = at;
  while (memory[end] !== 0) ++end;
  return decoder.decode(memory.subarray(at, end));
}

// The line that refuses a model file or dictionary of this size unread, or "".
async function sizeRefusal(file) {
  const e = await ready();
  const name = encoder.encode(file.name + "\0");
  const at = e.malloc(name.length);
  if (!at) throw new Error("not enough memory for the files");
  try {
    new Uint8Array(e.memory.buffer, at, name.length).set(name);
    return textAt(e, e.kestrune_size_refusal(file.size, at));
  } finally {
    e.free(at);
  }
}

// The edits as kestrune_check takes them: "Key<TAB>text" lines.
function editLines() {
  const keys = Object.keys(edits);
  return keys.length ? keys.map(function (k) { return k + "\t" + edits[k].replace(/[\t\n\r]/g, " "); }).join("\n") : null;
}

// One call of kestrune_check; its JSON answer, parsed.
async function check(number, stage, withDrive) {
  const e = await ready();
  const blocks = [];
  const put = function (bytes) {
    const at = e.malloc(Math.max(bytes.length, 1));
    if (!at) throw new Error("not enough memory for the files");
    new Uint8Array(e.memory.buffer, at, bytes.length).set(bytes);
    blocks.push(at);
    return at;
  };
  const text = function (s) { return s === null ? 0 : put(encoder.encode(s + "\0")); };
  try {
    const m = files.model, d = files.dictionary, s = files.settings;
    const at = e.kestrune_check(put(m.bytes), m.bytes.length, text(m.name), put(d.bytes), d.bytes.length,
                                text(d.name), s ? put(s.bytes) : 0, s ? s.bytes.length : 0, text(number),
                                text(editLines()), stage, withDrive ? 1 : 0);
    return JSON.parse(textAt(e, at));
  } catch (failure) {
    // A module that stopped midway is not to be trusted with the next file.
    instance = null;
    throw failure;
  } finally {
    if (instance) blocks.forEach(function (at) { e.free(at); });
  }
}

function show(box, text) {
  box.textContent = text;
  box.hidden = text === "";
}

// Nothing of an earlier car stays beside a message.
function showFailure(answer) {
  show(errorsBox, answer.errors.join("\n"));
  show(settingsBox, ""); show(verdictBox, "");
  byId("siren-problem").textContent = byId("strobe-problem").textContent = "";
  sectionBox.hidden = true;
  driveBox.hidden = true;
}

async function ask(number, stage, withDrive) {
  try {
    return await check(number, stage, withDrive);
  } catch (failure) {
    return { errors: [String(failure && failure.message || failure)] };
  }
}

// The verdict first, at once; then the drive, which takes longer, and its picture.
async function run(started) {
  const missing = [];
  if (!files.model) missing.push("the model file (.dff)");
  if (!files.dictionary) missing.push("its texture dictionary (.txd)");
  if (missing.length) {
    showFailure({ errors: ["waiting for " + missing.join(" and ")] });
    return;
  }
  const refused = [files.model, files.dictionary].filter(function (f) { return f.refusal; });
  let answer = refused.length ? { errors: refused.map(function (f) { return f.refusal; }) }
                              : await ask(numberInput.value, Number(stageSelect.value), false);
  stats.lastMs = performance.now() - started;
  if (answer.errors.length === 0) {
    show(errorsBox, "");
    // The fields show the stage the answer is for; the one being typed in keeps its text.
    fieldKeys.siren = answer.sirenKey; fieldKeys.strobe = answer.strobeKey;
    byId("siren-key").textContent = answer.sirenKey; byId("strobe-key").textContent = answer.strobeKey;
    if (document.activeElement !== sirenInput) sirenInput.value = answer.siren;
    if (document.activeElement !== strobeInput) strobeInput.value = answer.strobe;
    byId("section").textContent = answer.section;
    sectionBox.hidden = false;
    const settingsName = files.settings ? files.settings.name + ": " : "";
    // Stage 1's two patterns come from the fields, whose own lines say what
    // is wrong with them; the other lines name the settings file.
    show(settingsBox, answer.settings.filter(function (line) {
      return line !== answer.sirenProblem && line !== answer.strobeProblem;
    }).map(function (line) {
      return /^\[/.test(line) ? settingsName + line : line;
    }).join("\n"));
    byId("siren-problem").textContent = answer.sirenProblem;
    byId("strobe-problem").textContent = answer.strobeProblem;
    show(verdictBox, answer.notes);
    offerStages(answer.stages);
    // Let the verdict be drawn before the drive is worked out.
    await new Promise(function (done) { requestAnimationFrame(function () { setTimeout(done, 0); }); });
    answer = await ask(numberInput.value, Number(stageSelect.value), true);
  }
  if (answer.errors.length) {
    showFailure(answer);
  } else {
    driveBox.hidden = false;
    Drive.show(answer.page);
  }
  stats.driveMs = performance.now() - started;
  state.last = answer;
  stats.checks += 1;
  document.body.dataset.checks = String(stats.checks);
}

// The stage selector lists the model's stages; a choice that no longer
// exists falls back to every stage.
function offerStages(names) {
  const wanted = ["every stage, stepped by the key"].concat(names.map(function (name, i) {
    return "stage " + (i + 1) + ": " + name;
  }));
  const have = Array.from(stageSelect.options).map(function (o) { return o.textContent; });
  stageChoice.hidden = names.length === 0;
  if (have.join("\n") === wanted.join("\n")) return;
  const picked = Number(stageSelect.value);
  stageSelect.textContent = "";
  wanted.forEach(function (text, i) {
    const option = document.createElement("option");
    option.value = String(i);
    option.textContent = text;
    stageSelect.appendChild(option);
  });
  stageSelect.value = String(picked < wanted.length ? picked : 0);
}

// Says that files are being read when that takes more than half a second;
// the returned function ends it.
function readingSign(names) {
  const timer = setTimeout(function () {
    reading.textContent = "reading " + names.join(", ") + "…";
    reading.hidden = false;
  }, 500);
  return function () { clearTimeout(timer); reading.hidden = true; };
}

// A whole pack: the model archives, vehicle lists and loose model files
// given, every car in one table (see Pack below); a row opens that car in
// the single-car view.
const packBox = byId("pack"), carsBody = byId("cars").tBodies[0], onlyLights = byId("only-lights");
let pack = null;  // { table, cars }: the table shown and how to read each row's car

function showPack(result) {
  pack = result;
  packBox.hidden = false;
  byId("pack-summary").textContent = result.table.summary;
  show(byId("pack-notes"), result.table.notes.join("\n"));
  onlyLights.checked = result.table.filterFirst;
  fillRows();
}

function fillRows() {
  carsBody.textContent = "";
  pack.table.rows.forEach(function (row, i) {
    if (onlyLights.checked && !row.hasLightNodes) return;
    const tr = document.createElement("tr");
    tr.dataset.car = String(i);
    [row.number, row.model, row.dictionary, row.nodes.join(", "), row.outcome].forEach(function (text, c) {
      const td = document.createElement("td");
      td.textContent = text;
      if (c === 4) td.className = row.kind;
      tr.appendChild(td);
    });
    carsBody.appendChild(tr);
  });
}

onlyLights.addEventListener("change", fillRows);
byId("copy-table").addEventListener("click", function () {
  const done = function (word) { byId("copied").textContent = word; };
  navigator.clipboard.writeText(pack.table.tsv).then(function () { done("copied"); },
                                                     function () { done("the browser did not allow copying"); });
});
carsBody.addEventListener("click", function (e) {
  const tr = e.target.closest("tr");
  if (tr) openCar(Number(tr.dataset.car));
});

// A row's car in the full view: its two files' bytes as the pack gave them,
// its model number when the vehicle list gave one.
async function openCar(i) {
  const started = performance.now();
  const car = pack.cars[i];
  Array.from(carsBody.rows).forEach(function (tr) { tr.classList.toggle("open", tr.dataset.car === String(i)); });
  const done = readingSign([car.modelFile, car.dictionaryFile]);
  try {
    files.model = await Pack.part(car.modelFile, car.model);
    files.dictionary = await Pack.part(car.dictionaryFile, car.dictionary);
    if (car.number !== null) {
      if (files.settings) edits = {};
      numberInput.value = String(car.number);
    }
    chosen.textContent = car.modelFile + ", " + car.dictionaryFile + (files.settings ? ", " + files.settings.name : "");
    await run(started);
  } finally {
    done();
  }
  verdictBox.scrollIntoView({ block: "nearest" });
}

// What a file is, by its ending.
function kindOf(name) {
  return { dff: "model", txd: "dictionary", ini: "settings", img: "archive", dir: "archive directory",
           ide: "vehicle list" }[name.split(".").pop().toLowerCase()] || "other";
}

// More than one model or dictionary, an archive or a vehicle list: the table;
// otherwise the one car.
function isPack(list) {
  let models = 0, dictionaries = 0, other = false;
  list.forEach(function (f) {
    const kind = kindOf(f.name);
    if (kind === "model") ++models;
    else if (kind === "dictionary") ++dictionaries;
    else if (kind !== "settings" && kind !== "other") other = true;
  });
  return other || models > 1 || dictionaries > 1;
}

async function takePack(list) {
  const started = performance.now();
  const done = readingSign(list.map(function (f) { return f.name; }));
  try {
    const settings = list.filter(function (f) { return kindOf(f.name) === "settings"; }).pop();
    if (settings) {
      files.settings = { name: settings.name, bytes: new Uint8Array(await settings.arrayBuffer()) };
      edits = {};
    }
    chosen.textContent = list.length + " files: " + list.slice(0, 4).map(function (f) { return f.name; }).join(", ") +
      (list.length > 4 ? ", …" : "");
    showPack(await Pack.check(list, files.settings));
  } catch (failure) {
    packBox.hidden = true;
    showFailure({ errors: [String(failure && failure.message || failure)] });
  } finally {
    done();
  }
  stats.packMs = performance.now() - started;
  stats.packs = (stats.packs || 0) + 1;
  document.body.dataset.packs = String(stats.packs);
}

function takeAny(fileList) {
  const list = Array.from(fileList);
  return isPack(list) ? takePack(list) : take(list);
}

// Files are sorted by their ending; anything else is named and left alone. A
// model file or dictionary past the readers' limit is refused unread.
async function take(list) {
  const started = performance.now();
  packBox.hidden = true;
  const ignored = [];
  const done = readingSign(Array.from(list).map(function (f) { return f.name; }));
  try {
    for (const file of Array.from(list)) {
      const kind = { dff: "model", txd: "dictionary", ini: "settings" }[file.name.split(".").pop().toLowerCase()];
      if (!kind) { ignored.push(file.name); continue; }
      const refusal = kind === "settings" ? "" : await sizeRefusal(file);
      files[kind] = { name: file.name, refusal: refusal,
                      bytes: refusal ? null : new Uint8Array(await file.arrayBuffer()) };
      if (kind === "settings") edits = {};
    }
    chosen.textContent = ["model", "dictionary", "settings"].filter(function (k) { return files[k]; })
      .map(function (k) { return files[k].name; }).join(", ") +
      (ignored.length ? " (not a .dff, .txd or .ini file: " + ignored.join(", ") + ")" : "");
    await run(started);
  } finally {
    done();
  }
}

fileInput.addEventListener("change", function () {
  takeAny(fileInput.files).then(function () { fileInput.value = ""; });
});
const folderInput = byId("folder");
folderInput.addEventListener("change", function () {
  takePack(Array.from(folderInput.files)).then(function () { folderInput.value = ""; });
});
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

document.addEventListener("dragover", function (e) { e.preventDefault(); drop.classList.add("over"); });
document.addEventListener("dragleave", function () { drop.classList.remove("over"); });
document.addEventListener("drop", function (e) {
  e.preventDefault();
  drop.classList.remove("over");
  droppedFiles(e.dataTransfer).then(takeAny);
});
// Every edit runs the car again at once; a field edits the key it shows.
sirenInput.addEventListener("input", function () { edits[fieldKeys.siren] = sirenInput.value; run(performance.now()); });
strobeInput.addEventListener("input", function () { edits[fieldKeys.strobe] = strobeInput.value; run(performance.now()); });
stageSelect.addEventListener("change", function () { run(performance.now()); });
numberInput.addEventListener("input", function () {
  if (files.settings) edits = {};
  run(performance.now());
});
return state;
})();
