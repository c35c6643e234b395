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

// One instance at a time, made once for every caller that asks meanwhile.
let instancing = null;
function ready() {
  if (!instancing) {
    instancing = compiled.then(function () {
      return WebAssembly.instantiate(module, kestruneSystemImports(module, function () { return instance.exports.memory; }));
    }).then(function (made) {
        instance = made;
        if (instance.exports._initialize) instance.exports._initialize();
        return instance.exports;
      });
  }
  return instancing;
}
// The field shows the number a check takes when it is left empty.
ready().then(function (e) { numberInput.placeholder = String(e.kestrune_default_model_number()); });

function textAt(e, at) {
  const memory = new Uint8Array(e.memory.buffer);
  let end = at;
  while (memory[end] !== 0) ++end;
  return decoder.decode(memory.subarray(at, end));
}

// One call of an export that answers in text: a string argument goes in
// NUL-terminated, null as a null pointer, a Uint8Array as its pointer and
// its length ({ bytes: null } as 0, 0), a number as it is.
async function call(name, args) {
  const e = await ready();
  const blocks = [];
  const put = function (bytes) {
    const at = e.malloc(Math.max(bytes.length, 1));
    if (!at) throw new Error("not enough memory for the files");
    new Uint8Array(e.memory.buffer, at, bytes.length).set(bytes);
    blocks.push(at);
    return at;
  };
  const flat = [];
  args.forEach(function (a) {
    if (a instanceof Uint8Array) flat.push(put(a), a.length);
    else if (a && a.bytes === null) flat.push(0, 0);
    else if (typeof a === "string") flat.push(put(encoder.encode(a + "\0")));
    else flat.push(a === null ? 0 : a);
  });
  try {
    return textAt(e, e[name].apply(null, flat));
  } catch (failure) {
    // A module that stopped midway is not to be trusted with the next file.
    instance = null;
    instancing = null;
    throw failure;
  } finally {
    if (instance) blocks.forEach(function (at) { e.free(at); });
  }
}

async function callJson(name, args) {
  const answer = JSON.parse(await call(name, args));
  if (answer.errors && answer.errors.length) throw new Error(answer.errors.join("\n"));
  return answer;
}

// The line that refuses a model file or dictionary of this size unread, or "".
function sizeRefusal(file) { return call("kestrune_size_refusal", [file.size, file.name]); }

// The edits as kestrune_check takes them: "Key<TAB>text" lines.
function editLines() {
  const keys = Object.keys(edits);
  return keys.length ? keys.map(function (k) { return k + "\t" + edits[k].replace(/[\t\n\r]/g, " "); }).join("\n") : null;
}

// One call of kestrune_check; its JSON answer, parsed.
async function check(number, stage, withDrive) {
  const m = files.model, d = files.dictionary, s = files.settings;
  return JSON.parse(await call("kestrune_check", [m.bytes, m.name, d.bytes, d.name, s ? s.bytes : { bytes: null },
                                                  number, editLines(), stage, withDrive ? 1 : 0]));
}

function show(box, text) {
  box.textContent = text;
  box.hidden = text === "";
}

// Nothing of an earlier car stays beside a message, or when a pack comes.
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
    const shown = answer.shown;
    fieldKeys.siren = shown.sirenKey; fieldKeys.strobe = shown.strobeKey;
    byId("siren-key").textContent = shown.sirenKey; byId("strobe-key").textContent = shown.strobeKey;
    if (document.activeElement !== sirenInput) sirenInput.value = shown.siren;
    if (document.activeElement !== strobeInput) strobeInput.value = shown.strobe;
    byId("section").textContent = answer.section;
    sectionBox.hidden = false;
    const settingsName = files.settings ? files.settings.name + ": " : "";
    // The shown stage's two patterns come from the fields, whose own lines
    // say what is wrong with them; the other lines name the settings file.
    show(settingsBox, answer.settings.filter(function (line) {
      return line !== shown.sirenProblem && line !== shown.strobeProblem;
    }).map(function (line) {
      return /^\[/.test(line) ? settingsName + line : line;
    }).join("\n"));
    byId("siren-problem").textContent = shown.sirenProblem;
    byId("strobe-problem").textContent = shown.strobeProblem;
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

// The pack check's steps in the module (tools/web/pack_exports.cpp), over the
// files given: only an archive's directory and each car's two entries are
// read, through File.slice, never a whole archive.
const Pack = (function () {
  let given = [], fromArchive = false;
  // A file that cannot be read (moved, or changed since it was given) is named.
  const bytesOf = async function (blob, name) {
    try {
      return new Uint8Array(await blob.arrayBuffer());
    } catch (failure) {
      throw new Error(name + ": " + (failure && failure.message || failure));
    }
  };
  const nameOf = function (f) { return f.webkitRelativePath || f.name; };
  const stem = function (name) { return name.replace(/^.*[\\/]/, "").replace(/\.[^.]*$/, "").toLowerCase(); };
  const partBlob = function (part) { return given[part.file].slice(part.offset, part.offset + part.size); };
  const partName = function (part) { return nameOf(given[part.file]); };

  // An archive's directory: its first 64 KB, then as many bytes as it asks for.
  async function directory(i, kinds, notes) {
    const file = given[i];
    const beside = given.find(function (f, j) {
      return kinds[j] === "archive directory" && stem(f.name) === stem(file.name);
    });
    let head = Math.min(file.size, 65536), read;
    for (;;) {
      read = await callJson("kestrune_pack_directory", [i, file.name, await bytesOf(file.slice(0, head), file.name), file.size,
                                                        beside ? beside.name : null]);
      if (!read.need || read.need <= head) break;
      head = Math.min(read.need, file.size);
    }
    if (read.readDirectoryFile && beside) {
      read = await callJson("kestrune_pack_version1", [i, file.name, file.size, await bytesOf(beside, beside.name), beside.name]);
    }
    if (read.what) notes.push(read.what);
    notes.push.apply(notes, read.problems || []);
  }

  // Every car of the files given, in one table; `progress` hears how far the checks are.
  async function check(list, settings, progress) {
    given = list;
    const notes = [];
    await callJson("kestrune_pack_reset", []);
    const kinds = [];
    for (const f of given) kinds.push((await callJson("kestrune_pack_kind", [f.name])).kind);
    for (let i = 0; i < given.length; ++i) {
      if (kinds[i] === "archive") await directory(i, kinds, notes);
      else if (kinds[i] === "model" || kinds[i] === "dictionary") {
        await callJson("kestrune_pack_loose", [i, nameOf(given[i]), given[i].size]);
      }
    }
    // The game's own list first, if there are several.
    const lists = given.filter(function (f, i) { return kinds[i] === "vehicle list"; }).sort(function (a, b) {
      return (b.name.toLowerCase() === "vehicles.ide") - (a.name.toLowerCase() === "vehicles.ide");
    });
    if (lists.length) {
      const read = await callJson("kestrune_pack_list", [lists[0].name, await bytesOf(lists[0], lists[0].name)]);
      notes.push.apply(notes, read.problems);
      lists.slice(1).forEach(function (f) { notes.push(f.name + ": not read; the vehicle list is " + lists[0].name); });
    }
    await callJson("kestrune_pack_settings", [settings ? settings.bytes : null]);
    const pairing = await callJson("kestrune_pack_pair", []);
    fromArchive = pairing.fromArchive;
    notes.push.apply(notes, pairing.problems);
    // Each read is a trip to the browser's file reading: a few cars are read
    // ahead while one is checked, so that the two overlap.
    const cars = pairing.cars, ahead = [];
    const readPart = async function (part, name) {
      if (!part) return { bytes: null };
      // Too large to be a model file: not read; the module's row says so from the part's size.
      if (await sizeRefusal({ name: name, size: part.size })) return { bytes: null };
      return bytesOf(partBlob(part), partName(part));
    };
    const readCar = function (c) {
      return c < cars.length ? Promise.all([readPart(cars[c].modelPart, cars[c].modelFile),
                                            readPart(cars[c].dictionaryPart, cars[c].dictionaryFile)]) : null;
    };
    for (let c = 0; c < READ_AHEAD; ++c) ahead.push(readCar(c));
    let shown = performance.now();
    stats.packWaitMs = stats.packCheckMs = 0;
    for (let c = 0; c < cars.length; ++c) {
      const waiting = performance.now();
      const parts = await ahead.shift();
      ahead.push(readCar(c + READ_AHEAD));
      const checking = performance.now();
      await callJson("kestrune_pack_check", [c, parts[0], parts[1]]);
      stats.packWaitMs += checking - waiting;
      stats.packCheckMs += performance.now() - checking;
      // Now and then the page draws, so that it says how far it is.
      if (performance.now() - shown > 200) {
        progress(c + 1, pairing.cars.length);
        await new Promise(function (done) { setTimeout(done, 0); });
        shown = performance.now();
      }
    }
    const table = await callJson("kestrune_pack_table", []);
    if (table.numbers) notes.unshift(table.numbers);
    return { table: table, notes: notes, cars: pairing.cars, files: given };
  }

  // A car's file as the single-car view takes it: its bytes, or the line that
  // says why there are none.
  async function part(fileName, where) {
    if (!where) {
      return { name: fileName, refusal: fileName + (fromArchive ? ": not in the archive" : ": not among the files given") };
    }
    const refusal = await sizeRefusal({ name: fileName, size: where.size });
    return { name: fileName, refusal: refusal, bytes: refusal ? null : await bytesOf(partBlob(where), partName(where)) };
  }

  return { check: check, part: part };
})();
const READ_AHEAD = 8;  // cars, at most 600 KB each in a real pack

// A whole pack: the model archives, vehicle lists and loose model files
// given, every car in one table (see Pack below); a row opens that car in
// the single-car view.
const packBox = byId("pack"), carsBody = byId("cars").tBodies[0], onlyLights = byId("only-lights");
let pack = null;  // { table, cars }: the table shown and how to read each row's car

function showPack(result) {
  pack = result;
  packBox.hidden = false;
  byId("pack-summary").textContent = result.table.summary;
  show(byId("pack-notes"), result.notes.join("\n"));
  onlyLights.checked = result.table.large;
  fillRows();
}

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
    rows.appendChild(tr);
  });
  carsBody.appendChild(rows);
}

onlyLights.addEventListener("change", fillRows);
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
    files.model = await Pack.part(car.modelFile, car.modelPart);
    files.dictionary = await Pack.part(car.dictionaryFile, car.dictionaryPart);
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

// What a file is, by its ending, as the pack check tells the kinds apart.
async function kindOf(name) { return (await callJson("kestrune_pack_kind", [name])).kind; }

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
  showFailure({ errors: [] });
  const done = readingSign(list.map(function (f) { return f.name; }));
  try {
    let settings = null;
    for (const f of list) if (await kindOf(f.name) === "settings") settings = f;
    if (settings) {
      files.settings = { name: settings.name, bytes: new Uint8Array(await settings.arrayBuffer()) };
      edits = {};
    }
    chosen.textContent = list.length + " files: " + list.slice(0, 4).map(function (f) { return f.name; }).join(", ") +
      (list.length > 4 ? ", …" : "");
    showPack(await Pack.check(list, files.settings, function (done, all) {
      reading.textContent = "checked " + done + " of " + all + " cars…";
      reading.hidden = false;
    }));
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

async function takeAny(fileList) {
  const list = Array.from(fileList);
  if (await isPack(list)) return takePack(list);
  // Settings alone while a pack is shown: the pack again, with them.
  let settingsOnly = list.length > 0 && !packBox.hidden;
  for (const f of list) settingsOnly = settingsOnly && await kindOf(f.name) === "settings";
  return settingsOnly ? takePack(pack.files.concat(list)) : take(list);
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
      const kind = { model: "model", dictionary: "dictionary", settings: "settings" }[await kindOf(file.name)];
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
  droppedFiles(e.dataTransfer).then(takeAny, function () {
    // Some browsers keep a dropped folder from a page opened from disk.
    packBox.hidden = true;
    showFailure({ errors: ["this browser did not let the page read the dropped folder: pick it with the folder"
                           + " button instead"] });
  });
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
