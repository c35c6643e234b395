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
const encoder = new TextEncoder(), decoder = new TextDecoder();

// What has been given so far; a new file of a kind replaces the old one.
const files = { model: null, dictionary: null, settings: null };
// The pattern fields show the settings' texts until edited; a new settings
// file or model number fills them afresh.
let fieldsFromSettings = true;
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

// One call of kestrune_check; its JSON answer, parsed.
async function check(number, siren, strobe, stage, withDrive) {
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
                                text(d.name), s ? put(s.bytes) : 0, s ? s.bytes.length : 0, number, text(siren),
                                text(strobe), stage, withDrive ? 1 : 0);
    const memory = new Uint8Array(e.memory.buffer);
    let end = at;
    while (memory[end] !== 0) ++end;
    return JSON.parse(decoder.decode(memory.subarray(at, end)));
  } catch (failure) {
    // A module that stopped midway is not to be trusted with the next file.
    instance = null;
    instancing = null;
    throw failure;
  } finally {
    if (instance) blocks.forEach(function (at) { e.free(at); });
  }
}

function show(box, text) {
  box.textContent = text;
  box.hidden = text === "";
}

// An empty or unreadable field: the module's default number, which the field
// then shows.
function modelNumber(e) {
  const n = Number(numberInput.value);
  return Number.isInteger(n) && numberInput.value.trim() !== "" ? n : e.kestrune_default_model_number();
}

function showFailure(answer) {
  show(errorsBox, answer.errors.join("\n"));
  show(settingsBox, ""); show(verdictBox, "");
  byId("siren-problem").textContent = byId("strobe-problem").textContent = "";
  driveBox.hidden = true;
}

async function ask(number, siren, strobe, stage, withDrive) {
  try {
    return await check(number, siren, strobe, stage, withDrive);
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
    show(errorsBox, "waiting for " + missing.join(" and "));
    return;
  }
  const number = modelNumber(await ready());
  const siren = fieldsFromSettings ? null : sirenInput.value, strobe = fieldsFromSettings ? null : strobeInput.value;
  let answer = await ask(number, siren, strobe, Number(stageSelect.value), false);
  stats.lastMs = performance.now() - started;
  if (answer.errors.length === 0) {
    show(errorsBox, "");
    if (fieldsFromSettings) {
      sirenInput.value = answer.siren; strobeInput.value = answer.strobe;
      fieldsFromSettings = false;
    }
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
    answer = await ask(number, siren, strobe, Number(stageSelect.value), true);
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

// Files are sorted by their ending; anything else is named and left alone.
async function take(list) {
  const started = performance.now();
  const ignored = [];
  for (const file of Array.from(list)) {
    const kind = { dff: "model", txd: "dictionary", ini: "settings" }[file.name.split(".").pop().toLowerCase()];
    if (!kind) { ignored.push(file.name); continue; }
    files[kind] = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    if (kind === "settings") fieldsFromSettings = true;
  }
  chosen.textContent = ["model", "dictionary", "settings"].filter(function (k) { return files[k]; })
    .map(function (k) { return files[k].name; }).join(", ") +
    (ignored.length ? " (not a .dff, .txd or .ini file: " + ignored.join(", ") + ")" : "");
  await run(started);
}

fileInput.addEventListener("change", function () {
  take(fileInput.files).then(function () { fileInput.value = ""; });
});
document.addEventListener("dragover", function (e) { e.preventDefault(); drop.classList.add("over"); });
document.addEventListener("dragleave", function () { drop.classList.remove("over"); });
document.addEventListener("drop", function (e) {
  e.preventDefault();
  drop.classList.remove("over");
  take(e.dataTransfer.files);
});
// Every edit runs the car again at once.
sirenInput.addEventListener("input", function () { run(performance.now()); });
strobeInput.addEventListener("input", function () { run(performance.now()); });
stageSelect.addEventListener("change", function () { run(performance.now()); });
numberInput.addEventListener("input", function () {
  if (files.settings) fieldsFromSettings = true;
  run(performance.now());
});
return state;
})();
