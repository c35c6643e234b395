// The single-car view: one car's model file, texture dictionary and settings
// checked by the module (kestrune_check), its verdict, the settings' lines,
// the pattern fields and the stage they show, the section they make, the
// drive's picture, and under the verdict the mend of the car's files. Every
// edit of a field runs the car again; when the model maker asks to see the
// mended files, they are the car run.
import { CheckerModule } from "./checker_module.js";
import { Drive } from "./drive.js";
import { MendPanel } from "./mend_panel.js";
import { PackWorkers } from "./pack_workers.js";
import { Page } from "./shared.js";
import { SharedDictionary } from "./shared_dictionary.js";
import { VerdictView } from "./verdict_view.js";

const byId = Page.byId;
const numberInput = byId("model-number"), sirenInput = byId("siren-pattern"), strobeInput = byId("strobe-pattern");
const errorsBox = byId("errors"), settingsBox = byId("settings-lines"), verdictBox = byId("verdict");
const driveBox = byId("drive"), stageChoice = byId("stage-choice"), stageSelect = byId("stage-pick");
const sectionBox = byId("section-box"), mendedShown = byId("mended-shown"), fieldsBox = byId("fields");
// The pattern fields stand with the player, under its controls.
byId("controls").after(fieldsBox);

// What has been given so far; a new file of a kind replaces the old one. A
// model file or dictionary too large to read carries its refusal instead of
// its bytes.
const files = { model: null, dictionary: null, settings: null };
// The pattern fields' edits, by the settings key they set ("SirenPattern2"):
// the fields show the picked stage's patterns, from the settings until
// edited; a new settings file or model number drops the edits.
let edits = {};
const fieldKeys = { siren: "SirenPattern", strobe: "StrobePattern" };

// The field shows the number a check takes when it is left empty.
CheckerModule.ready().then(function (e) { numberInput.placeholder = String(e.kestrune_default_model_number()); });

// `file` ({ name, bytes, refusal }) as the car's model, dictionary or settings.
function takeFile(kind, file) {
  files[kind] = file;
  if (kind === "settings") edits = {};
  else {
    MendPanel.forget();
    newCar = true;
    opener = null;
  }
}
// The files given are a pack row's car, which the first check opens with
// `open` (the pack's open, its car bound), or in the car's own worker
// where that gives null.
let opener = null;
function takePackCar(open) { opener = open; }
// The drawable of the car shown, for whoever inspects the page (the bench).
let lastDrawable = null;
// A new car given since the last run: the module that a large car grew is begun anew first.
let newCar = false;
const kRenewBytes = 128 * 1024 * 1024;

// A new model number drops the edits, which were for the section of the number before.
function dropNumberEdits() {
  if (files.settings) edits = {};
}

function takeModelNumber(number) {
  dropNumberEdits();
  numberInput.value = String(number);
}

// The edits as kestrune_check takes them: "Key<TAB>text" lines.
function editLines() {
  const keys = Object.keys(edits);
  return keys.length ? keys.map(function (k) { return k + "\t" + edits[k].replace(/[\t\n\r]/g, " "); }).join("\n") : null;
}

// One call of kestrune_check on the car shown (the files given, or the
// mended ones), in the car's own worker; its JSON answer, parsed, or the
// failure as its error. With the drive, the drawable comes too (drawn).
// `renewPast`: a new car, for which a module a large car grew past so many
// bytes is begun anew.
let drawn = null;
async function ask(number, stage, withDrive, renewPast) {
  try {
    const car = MendPanel.shown() || files;
    const m = car.model, d = car.dictionary, s = files.settings, v = await SharedDictionary.current();
    const args = [m.bytes, m.name, d.bytes, d.name, s ? s.bytes : { bytes: null }, number, editLines(), stage,
                  withDrive ? 1 : 0, v ? v.bytes : { bytes: null }, v ? v.name : ""];
    const bytes = withDrive ? [["kestrune_drawable", "kestrune_drawable_size", 0]] : [];
    // A pack's row opens where its verdict was kept; then, or where it
    // cannot, the car's own worker.
    const opening = car === files ? opener : null;
    opener = null;
    const answer = (opening && await opening(args, bytes, kRenewBytes)) ||
      await PackWorkers.carCall("kestrune_check", args, bytes, renewPast || 0);
    // What a pack row's opening read and judged, for the browser test; null where it was checked anew.
    if (opening) Page.note({ packOpenCounts: answer.counts || null });
    if (withDrive) drawn = answer.bytes[0];
    Page.note({ carModuleBytes: answer.memory });
    return JSON.parse(answer.text);
  } catch (failure) {
    return { errors: [Page.failureText(failure)] };
  }
}

// The car of the last check drawn and driven in its worker, whose module
// keeps it read and judged; its answer, as ask's with the drive, and the
// drawable (drawn).
async function drive() {
  try {
    const answer = await PackWorkers.carCall("kestrune_drive", [], [["kestrune_drawable", "kestrune_drawable_size", 0]]);
    drawn = answer.bytes[0];
    Page.note({ carModuleBytes: answer.memory });
    return JSON.parse(answer.text);
  } catch (failure) {
    return { errors: [Page.failureText(failure)] };
  }
}

// The lines of a message; nothing of an earlier car stays beside them, or
// when a pack comes (no lines). The fields stay while a car's two files are
// given, so that a number or pattern that fails can be put right.
function showFailure(lines) {
  Page.showText(errorsBox, lines.join("\n"));
  fieldsBox.hidden = !lines.length || !files.model || !files.dictionary;
  // The fields stand in the drive's box, which then shows them alone.
  driveBox.classList.add("failed");
  Page.showText(settingsBox, "");
  VerdictView.hide(verdictBox);
  Page.showText(mendedShown, "");
  MendPanel.hide();
  byId("siren-problem").textContent = byId("strobe-problem").textContent = "";
  sectionBox.hidden = true;
  driveBox.hidden = fieldsBox.hidden;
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

// Everything of the answer but the drive.
function showVerdict(answer) {
  Page.showText(errorsBox, "");
  // The fields show the stage the answer is for; the one being typed in keeps its text.
  const shown = answer.shown;
  fieldKeys.siren = shown.sirenKey; fieldKeys.strobe = shown.strobeKey;
  byId("siren-key").textContent = shown.sirenKey; byId("strobe-key").textContent = shown.strobeKey;
  if (document.activeElement !== sirenInput) sirenInput.value = shown.siren;
  if (document.activeElement !== strobeInput) strobeInput.value = shown.strobe;
  byId("section").textContent = answer.section;
  // The section is for pasting patterns: it shows once there is one.
  sectionBox.hidden = !shown.siren && !shown.strobe;
  fieldsBox.hidden = false;
  const settingsName = files.settings ? files.settings.name + ": " : "";
  // The shown stage's two patterns come from the fields, whose own lines
  // say what is wrong with them; the other lines name the settings file.
  Page.showText(settingsBox, answer.settings.filter(function (line) {
    return line !== shown.sirenProblem && line !== shown.strobeProblem;
  }).map(function (line) {
    return /^\[/.test(line) ? settingsName + line : line;
  }).join("\n"));
  byId("siren-problem").textContent = shown.sirenProblem;
  byId("strobe-problem").textContent = shown.strobeProblem;
  const mended = MendPanel.shown();
  Page.showText(mendedShown, mended ? "The mended " + mended.model.name + " and " + mended.dictionary.name +
                                      ", as the mend below offers them:" : "");
  VerdictView.show(verdictBox, answer);
  // The light textures only the shared dictionary holds, which the plugin does not take from it.
  (answer.shared || []).forEach(function (line) { verdictBox.appendChild(Page.element("p", line, "shared-line")); });
  offerStages(answer.stages);
}

// What to add when one of the car's two files is missing, and why.
function missingLine() {
  if (files.model) {
    return files.model.name + " needs its texture dictionary: add the .txd that came with it (any name). The plugin " +
      "lights a node by switching its light materials to the lit texture, which only the dictionary holds, so the " +
      "check takes both files.";
  }
  if (files.dictionary) {
    return files.dictionary.name + " needs its model file: add the .dff that came with it (any name). The light " +
      "nodes are the model's frames, so the check takes both files.";
  }
  return "waiting for the model file (.dff) and its texture dictionary (.txd)";
}

// The verdict first, at once; then the drive, which takes longer, and its
// picture. `started`: when the files arrived or the edit was made.
async function run(started) {
  const renew = newCar ? kRenewBytes : 0;
  // The page's own instance too, which the Mend panel's calls grow.
  if (newCar) CheckerModule.renewPast(kRenewBytes);
  newCar = false;
  if (!files.model || !files.dictionary) {
    showFailure([missingLine()]);
    return;
  }
  const refused = [files.model, files.dictionary].filter(function (f) { return f.refusal; });
  let answer = refused.length ? { errors: refused.map(function (f) { return f.refusal; }) }
                              : await ask(numberInput.value, Number(stageSelect.value), false, renew);
  Page.note({ lastMs: performance.now() - started });
  if (answer.errors.length === 0) {
    showVerdict(answer);
    // Let the verdict be drawn before the drive is worked out.
    await new Promise(function (done) { requestAnimationFrame(function () { setTimeout(done, 0); }); });
    answer = await drive();
  }
  if (answer.errors.length) {
    showFailure(answer.errors);
  } else {
    driveBox.hidden = false;
    driveBox.classList.remove("failed");
    const drawable = drawn;
    drawn = null;
    lastDrawable = drawable && drawable.length ? drawable : null;
    Drive.show(answer.page, lastDrawable);
  }
  Page.note({ driveMs: performance.now() - started });
  // The mend last: the verdict and the lit car come first.
  if (!answer.errors.length) await MendPanel.show(files);
  Page.count("checks", { last: answer });
}

MendPanel.whenShown(function () { return run(performance.now()); });
// A shared dictionary given or forgotten draws the car shown again.
SharedDictionary.whenChanged(function () { if (files.model && files.dictionary) run(performance.now()); });

function scrollIntoView() { byId("car-layout").scrollIntoView({ block: "start" }); }

// Every edit runs the car again at once; a field edits the key it shows.
sirenInput.addEventListener("input", function () { edits[fieldKeys.siren] = sirenInput.value; run(performance.now()); });
strobeInput.addEventListener("input", function () { edits[fieldKeys.strobe] = strobeInput.value; run(performance.now()); });
stageSelect.addEventListener("change", function () { run(performance.now()); });
numberInput.addEventListener("input", function () {
  dropNumberEdits();
  run(performance.now());
});

// The settings file given ({ name, bytes }), or null.
function settings() { return files.settings; }

// The names of the files given, the model's, the dictionary's, the settings', as far as given.
function names() {
  return ["model", "dictionary", "settings"].filter(function (k) { return files[k]; })
    .map(function (k) { return files[k].name; });
}

export const CarView = { drawable: function () { return lastDrawable; }, settings: settings, names: names, takeFile: takeFile, takePackCar: takePackCar, takeModelNumber: takeModelNumber, run: run, showFailure: showFailure,
         scrollIntoView: scrollIntoView };
