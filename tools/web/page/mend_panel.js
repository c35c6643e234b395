// The mend of the car shown (kestrune_mend): one line per fix the module
// found, each with the model maker's choice where it needs one: the frame
// that is a missing light node, the textures whose materials become light
// materials. Every pick mends the files again. Only when the module says the
// mended files read back and light are they offered for download, and the
// model maker may see them checked and driven in place of the files given.
import { Car3D } from "./car3d.js";
import { PackWorkers } from "./pack_workers.js";
import { Drive } from "./drive.js";
import { textureThumbnail } from "./drawable.js";
import { Page } from "./shared.js";

const byId = Page.byId, element = Page.element;
const panel = byId("mend"), errorsBox = byId("mend-errors"), notesBox = byId("mend-notes");
const changesBox = byId("mend-light-materials");
const fixesList = byId("mend-fixes"), outcomeLine = byId("mend-outcome");
const showBox = byId("mend-show-box"), showInput = byId("mend-show"), downloads = byId("mend-downloads");

// The files mended, the picks made for them (the textures by light node), and
// the module's last answer.
// The choices offered are kept by light node, so that a pick stays open to
// change once the answer lists it as made. `asks` counts the mends asked
// for: an answer that a later one outran is dropped. `first`: the first mend
// of the files, which every show waits for.
let car = null, answer = null, good = null, mended = null, asks = 0, first = null;
let picks = { nodes: {}, textures: {} };
let frameChoices = {}, textureChoices = {};
// A pack's car (a row's) keeps its picks while other rows are opened, for
// "Mend the pack" too: by the pack's car, with the light texture they give.
const kept = new WeakMap();
let packCar = null;
// The texture a picked texture's materials get, as the module names it: the
// picks of a car opened again go to its first mend, before any answer of its.
let lightTexture = "";
let onShown = function () { return Promise.resolve(); };

// New files: nothing of the mend before holds for them.
function forget() {
  ++asks;
  car = answer = good = mended = first = packCar = null;
  picks = { nodes: {}, textures: {} };
  frameChoices = {};
  textureChoices = {};
  showInput.checked = false;
  Page.dropLinks(downloads);
  hide();
}

function hide() { panel.hidden = true; }

// The picks as kestrune_mend takes them: "node<TAB>NODE<TAB>FRAME" (the
// frame's index, since two frames may share a name) and
// "texture<TAB>NODE:TEXTURE<TAB>the light texture" lines; null for none.
function linesOf(picked, lightTexture) {
  let lines = Object.keys(picked.nodes).map(function (node) { return "node\t" + node + "\t" + picked.nodes[node].frame; });
  Object.keys(picked.textures).forEach(function (node) {
    lines = lines.concat(Object.keys(picked.textures[node]).map(function (texture) {
      return "texture\t" + node + ":" + texture + "\t" + lightTexture;
    }));
  });
  return lines.length ? lines.join("\n") : null;
}
function pickLines() { return linesOf(picks, lightTexture); }

// The files next shown are the pack's car `given` (one of its pairing's
// cars): the picks made for it before are taken up again.
function forCar(given) {
  packCar = given;
  const before = kept.get(given);
  if (before) picks = before.picks;
  else picks = { nodes: {}, textures: {} };
}

// The picks kept for the pack's car `given`, as kestrune_pack_mend_record takes them; null for none.
function picksOf(given) {
  const before = kept.get(given);
  return before ? linesOf(before.picks, lightTexture) : null;
}

// A pick changed on a pack's car: kept for it.
function keep() {
  if (packCar) kept.set(packCar, { picks: picks });
}

// The mend runs in the single car's worker, as its check does, so that a
// large car's mend holds the page's thread for none of it. The module keeps
// one mend's bytes: one mend at a time, its two files copied out with its
// answer.
let queue = Promise.resolve();
function mendNow() {
  const files = car, picked = pickLines();
  const job = queue.then(async function () {
    let said, made;
    try {
      made = await PackWorkers.carCall("kestrune_mend", [files.model.bytes, files.model.name, files.dictionary.bytes,
                                                          files.dictionary.name, picked],
                                       [["kestrune_mended_file", "kestrune_mended_file_size", 0],
                                        ["kestrune_mended_file", "kestrune_mended_file_size", 1]]);
      said = JSON.parse(made.text);
    } catch (failure) {
      return { answer: { errors: [Page.failureText(failure)], notes: [], fixes: [], offered: false }, bytes: null };
    }
    return { answer: said, bytes: said.offered ? made.bytes : null };
  });
  queue = job.catch(function () {});
  return job;
}

// A mend of the files with the picks; false when a later mend or new files outran it.
async function mendAndTake() {
  const asked = ++asks;
  const result = await mendNow();
  if (asked !== asks) return false;
  take(result.answer, result.bytes);
  return true;
}

// The module's answer kept, its choices remembered, and the mended files'
// bytes (model file, dictionary) offered when it offers them.
function take(given, bytes) {
  answer = given;
  if (!answer.errors.length) good = answer;
  if (answer.lightTexture) lightTexture = answer.lightTexture;
  answer.fixes.forEach(function (fix) {
    if (fix.kind === "nodeMissing" && fix.options.length) frameChoices[fix.node] = framesOf(fix.options, fix.frames);
    if (fix.kind === "noLightMaterial" && fix.node && fix.options.length) textureChoices[fix.node] = fix.options;
  });
  Page.dropLinks(downloads);
  mended = null;
  if (bytes) {
    mended = { model: { name: car.model.name, bytes: bytes[0] }, dictionary: { name: car.dictionary.name, bytes: bytes[1] } };
    [mended.model, mended.dictionary].forEach(function (file) {
      downloads.appendChild(Page.downloadLink(file.name, new Blob([file.bytes], { type: "application/octet-stream" })));
    });
  } else {
    showInput.checked = false;
  }
  Page.note({ lastMend: answer });
}

// Frames as the module names them: { name, frame: its index }.
function framesOf(names, indexes) {
  return names.map(function (name, i) { return { name: name, frame: indexes[i] }; });
}

// The frames a missing node may be, likeliest first; the one picked, if any.
function frameSelect(node, choices) {
  const select = element("select");
  select.appendChild(element("option", "pick the frame"));
  select.options[0].value = "";
  choices.forEach(function (choice) {
    const option = element("option", choice.name);
    option.value = choice.name;
    option.dataset.frame = String(choice.frame);
    select.appendChild(option);
  });
  const picked = picks.nodes[node];
  select.selectedIndex = Math.max(0, Array.from(select.options).findIndex(function (o) {
    return picked && o.dataset.frame === String(picked.frame);
  }));
  // The frame shown picked is marked in the 3D view while the pointer rests on the list.
  select.addEventListener("mouseenter", function () { Car3D.outline(select.value); });
  select.addEventListener("mouseleave", function () { Car3D.outline(""); });
  select.addEventListener("change", function () {
    const option = select.options[select.selectedIndex];
    if (select.value) picks.nodes[node] = { name: select.value, frame: Number(option.dataset.frame) };
    else delete picks.nodes[node];
    mendAgain();
  });
  return select;
}

// The textures of a node's objects, each a box to tick.
function textureBoxes(node, choices) {
  const ticked = picks.textures[node] || {};
  const boxes = element("span", undefined, "mend-textures");
  choices.forEach(function (texture) {
    const label = element("label");
    const input = element("input");
    input.type = "checkbox";
    input.value = texture;
    input.checked = Boolean(ticked[texture]);
    input.addEventListener("change", function () {
      if (input.checked) ticked[texture] = true;
      else delete ticked[texture];
      if (Object.keys(ticked).length) picks.textures[node] = ticked;
      else delete picks.textures[node];
      mendAgain();
    });
    label.appendChild(input);
    // From the car's drawable, which the player has before the mend is shown.
    const thumbnail = textureThumbnail(Drive.drawable(), texture);
    if (thumbnail) { const img = element("img"); img.src = thumbnail; img.alt = ""; label.appendChild(img); }
    label.appendChild(document.createTextNode(" " + texture));
    boxes.appendChild(label);
  });
  return boxes;
}

// One fix's line: what it changes, and its choice where it has one. The
// textures of one node are offered together once, on the first of their lines.
// A fix neither made nor waiting says in its words why it is not made.
function fixLine(fix, shownGroups) {
  const state = fix.made ? "made" : fix.options.length ? "waiting" : "not-made";
  const line = element("li", undefined, state);
  line.appendChild(element("span", fix.state, "mend-state"));
  line.appendChild(element("span", fix.what, "what"));
  if (fix.kind === "nodeMissing" && fix.node) {
    line.appendChild(frameSelect(fix.node, frameChoices[fix.node] ||
                                 framesOf(fix.options.concat(fix.chosen), fix.frames.concat(fix.chosenFrames))));
  } else if (fix.kind === "noLightMaterial" && fix.node && !shownGroups[fix.node]) {
    shownGroups[fix.node] = true;
    line.appendChild(textureBoxes(fix.node, textureChoices[fix.node] || fix.chosen));
  }
  return line;
}

// What the mend comes to, in one line, as the module words it.
function outcome() { return answer.outcome || ""; }

// The panel from the last answer. After errors (a pick that names what is
// not there), the fixes of the last good answer stay, so that the pick can be changed.
function render() {
  Page.showText(errorsBox, answer.errors.join("\n"));
  Page.showText(notesBox, answer.notes.join("\n"));
  Page.showText(changesBox, (answer.lightMaterials || []).join("\n"));
  fixesList.textContent = "";
  const shownGroups = {};
  ((answer.errors.length && good) ? good : answer).fixes.forEach(function (fix) {
    fixesList.appendChild(fixLine(fix, shownGroups));
  });
  Page.showText(outcomeLine, outcome());
  showBox.hidden = downloads.hidden = !mended;
  panel.hidden = false;
}

// After a good check of `files`: mends them when they are new, and shows the panel.
async function show(files) {
  if (car === null || car.model !== files.model || car.dictionary !== files.dictionary) {
    const given = packCar, picked = picks;
    forget();
    if (given) {
      packCar = given;
      picks = picked;
    }
    car = { model: files.model, dictionary: files.dictionary };
    first = mendAndTake();
  }
  await first;
  if (answer && car && car.model === files.model && car.dictionary === files.dictionary) render();
}

// A pick changed: the files mended again. A later pick's mend outruns this one.
async function mendAgain() {
  keep();
  // The view showing the mended files shows the new ones, or the files given
  // when the new ones are not offered.
  const wasShown = shown() !== null;
  if (!await mendAndTake()) return;
  render();
  if (wasShown) await onShown();
  Page.count("mends");
}

// The mended files, when the model maker chose to see them in place of the files given.
function shown() { return showInput.checked && mended ? mended : null; }

showInput.addEventListener("change", function () { onShown(); });
// A part clicked in the 3D view: its frame for the first frame list that
// offers it and has not picked it, else its material's texture.
document.addEventListener("car-part-picked", function (e) {
  const part = e.detail;
  const frame = String(part.frameIndex);
  const offers = function (o) { return o.value && o.dataset.frame === frame; };
  const select = Array.from(fixesList.querySelectorAll("select")).find(function (s) {
    return !offers(s.options[s.selectedIndex]) && Array.from(s.options).some(offers);
  });
  if (select) {
    select.selectedIndex = Array.from(select.options).findIndex(offers);
    select.dispatchEvent(new Event("change"));
    return;
  }
  const box = Array.from(fixesList.querySelectorAll("input[type=checkbox]")).find(function (i) {
    return i.value === part.texture && !i.checked;
  });
  if (box) box.click();
});

// `run()` shows the car again, as shown() now gives it.
function whenShown(run) { onShown = run; }

export const MendPanel = { forget: forget, hide: hide, show: show, shown: shown, whenShown: whenShown, forCar: forCar,
                           picksOf: picksOf };
