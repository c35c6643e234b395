// The mend of the car shown (kestrune_mend): one line per fix the module
// found, each with the model maker's choice where it needs one: the frame
// that is a missing light node, the textures whose materials become light
// materials. A car short of light nodes is converted: for each missing node
// the model maker picks the pieces of the car (kestrune_pieces) that become
// it, and its colour. A click in the 3D view only picks a part and marks it;
// the model maker then says what it becomes. Every choice mends the files
// again. Only when the module says the mended files read back and light are
// they offered for download, and the model maker may see them checked and
// driven in place of the files given; after a conversion they are shown at
// once, their verdict under the panel.
import { Car3D } from "./car3d.js";
import { PackWorkers } from "./pack_workers.js";
import { Drive } from "./drive.js";
import { textureThumbnail } from "./drawable.js";
import { Page } from "./shared.js";
import { VerdictView } from "./verdict_view.js";

const byId = Page.byId, element = Page.element;
const panel = byId("mend"), errorsBox = byId("mend-errors"), notesBox = byId("mend-notes");
const changesBox = byId("mend-light-materials");
const fixesList = byId("mend-fixes"), outcomeLine = byId("mend-outcome");
const showBox = byId("mend-show-box"), showInput = byId("mend-show"), downloads = byId("mend-downloads");
const pickedBox = byId("mend-picked"), convertBox = byId("mend-convert"), afterBox = byId("mend-after");
const afterVerdict = byId("mend-after-verdict");
// The nodes a stock car is converted to, and the colours they may light in.
const kColours = ["red", "blue", "amber", "white"];
// Of the likeliest pieces for a node, so many are listed before "more".
const kListed = 6;

// The files mended, the picks made for them (the textures by light node), and
// the module's last answer.
// The choices offered are kept by light node, so that a pick stays open to
// change once the answer lists it as made. `asks` counts the mends asked
// for: an answer that a later one outran is dropped. `first`: the first mend
// of the files, which every show waits for.
let car = null, answer = null, good = null, mended = null, asks = 0, first = null;
function noPicks() { return { nodes: {}, textures: {}, pieces: {}, colours: {} }; }
let picks = noPicks();
// The car's pieces and its light nodes' states as kestrune_pieces lists
// them; the part picked (by pointing or from a list) and what it is; the
// nodes whose every likeliest piece is listed.
let convert = null, selected = null, listedAll = {};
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
  car = answer = good = mended = first = packCar = convert = selected = null;
  picks = noPicks();
  listedAll = {};
  frameChoices = {};
  textureChoices = {};
  showInput.checked = false;
  Page.dropLinks(downloads);
  hide();
}

function hide() { panel.hidden = true; }

// A name as a field of those lines: a texture or a frame (in a piece's id)
// may hold a tab, a line's end or a comma, which would split the line.
function field(name) {
  return String(name).replace(/[%\t\n\r,]/g, function (c) {
    return "%" + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0");
  });
}

// The picks as kestrune_mend takes them: "node<TAB>NODE<TAB>FRAME" (the
// frame's index, since two frames may share a name),
// "texture<TAB>NODE:TEXTURE<TAB>the light texture", and for the nodes made
// from pieces "pieces<TAB>NODE<TAB>PIECE,PIECE" and
// "colour<TAB>NODE<TAB>COLOUR" lines, each name a field(); null for none.
function linesOf(picked, lightTexture) {
  let lines = Object.keys(picked.nodes).map(function (node) { return "node\t" + node + "\t" + picked.nodes[node].frame; });
  const pieces = picked.pieces || {}, colours = picked.colours || {};
  Object.keys(pieces).forEach(function (node) {
    if (!pieces[node].length) return;
    lines.push("pieces\t" + node + "\t" + pieces[node].map(field).join(","));
    if (colours[node]) lines.push("colour\t" + node + "\t" + colours[node]);
  });
  Object.keys(picked.textures).forEach(function (node) {
    lines = lines.concat(Object.keys(picked.textures[node]).map(function (texture) {
      return "texture\t" + node + ":" + field(texture) + "\t" + field(lightTexture);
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
  else picks = noPicks();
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

// The pieces of the files given, and their light nodes' states, as the
// module lists them from the car its check kept; null where it cannot.
function piecesNow() {
  const files = car;
  const job = queue.then(async function () {
    try {
      const listed = JSON.parse((await PackWorkers.carCall("kestrune_pieces", [files.model.bytes, files.model.name])).text);
      return listed.errors.length ? null : listed;
    } catch (failure) {
      return null;
    }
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
  renderConvert();
  renderPicked();
  // The mended car's verdict, under the panel, once something is mended.
  const after = (answer.errors.length ? null : answer.after) || null;
  if (after && (answer.modelChanged || answer.dictionaryChanged)) VerdictView.show(afterVerdict, after);
  else VerdictView.hide(afterVerdict);
  afterBox.hidden = afterVerdict.hidden;
  panel.hidden = false;
}

// ---- the conversion: pieces that become light nodes ----

// The nodes the car is converted to: those it lacks (or has empty), and any
// given pieces already.
function convertedNodes() {
  if (!convert) return [];
  return convert.nodes.filter(function (n) { return n.state !== "present" || (picks.pieces[n.name] || []).length; });
}

function pieceById(id) { return convert ? convert.pieces.find(function (p) { return p.id === id; }) || null : null; }

// A pick's id: the piece's, with its side.
function pickId(piece, side) { return piece.id + (side ? "/" + side : ""); }
function sideOf(id, piece) { return id === piece.id ? "" : id.slice(piece.id.length + 1); }

// The node (and side) a piece is given to, if any.
function nodeHolding(piece) {
  for (const node of Object.keys(picks.pieces)) {
    const id = picks.pieces[node].find(function (id) { return ofPiece(id, piece); });
    if (id) return { node: node, side: sideOf(id, piece) };
  }
  return null;
}

function colourOf(node) {
  return picks.colours[node] || (/_l$/.test(node) ? "red" : /_r$/.test(node) ? "blue" : "white");
}

function thumbnailOf(texture) {
  const src = textureThumbnail(Drive.drawable(), texture);
  if (!src) return null;
  const img = element("img");
  img.src = src;
  img.alt = "";
  return img;
}

// A piece in words, with its texture's thumbnail and its triangle count.
function pieceLabel(piece, side) {
  const label = element("span", undefined, "mend-piece");
  const img = thumbnailOf(piece.texture);
  if (img) label.appendChild(img);
  label.appendChild(document.createTextNode(" " + pickId(piece, side) + " " +
    (piece.texture ? "\u201c" + piece.texture + "\u201d" : "untextured") + ", " + piece.triangles +
    (piece.triangles === 1 ? " triangle" : " triangles")));
  return label;
}

// The piece marked in the view while the pointer rests on `target`; the
// picked part again after.
function marksOnRest(target, piece, side) {
  target.addEventListener("mouseenter", function () { Car3D.markPiece(piece, side); });
  target.addEventListener("mouseleave", function () { Car3D.markPiece(selected ? selected.piece : null, selected ? selected.side : ""); });
}

function renderConvert() {
  convertBox.textContent = "";
  const nodes = convertedNodes();
  convertBox.hidden = nodes.length === 0;
  if (!nodes.length) return;
  convertBox.appendChild(element("p", "Pick the pieces that become each light node (click one in the 3D view or below), " +
    "then say what it becomes."));
  nodes.forEach(function (n) {
    const box = element("div", undefined, "mend-node");
    box.dataset.node = n.name;
    const head = element("div", undefined, "mend-node-head");
    head.appendChild(element("b", n.name));
    const colour = element("select", undefined, "mend-colour");
    kColours.forEach(function (c) { const o = element("option", c); o.value = c; colour.appendChild(o); });
    colour.value = colourOf(n.name);
    colour.addEventListener("change", function () {
      picks.colours[n.name] = colour.value;
      if ((picks.pieces[n.name] || []).length) mendAgain();
    });
    const colourLabel = element("label", " lit ");
    colourLabel.appendChild(colour);
    head.appendChild(colourLabel);
    box.appendChild(head);
    const given = picks.pieces[n.name] || [];
    if (given.length) {
      const chosen = element("div", undefined, "mend-node-chosen");
      given.forEach(function (id) {
        const piece = pieceById(id.replace(/\/(left|right)$/, "")) || { id: id, texture: "", triangles: 0 };
        const chip = element("span", undefined, "mend-chip");
        chip.appendChild(pieceLabel(piece, sideOf(id, piece)));
        const out = element("button", "\u00d7");
        out.type = "button";
        out.title = "take it out of " + n.name;
        out.addEventListener("click", function () { takeOut(n.name, id); });
        chip.appendChild(out);
        marksOnRest(chip, piece, sideOf(id, piece));
        chosen.appendChild(chip);
      });
      box.appendChild(chosen);
    }
    const list = element("ul", undefined, "mend-node-pieces");
    const offered = n.likeliest.filter(function (id) { return !nodeHolding(pieceById(id) || { id: id }); });
    (listedAll[n.name] ? offered : offered.slice(0, kListed)).forEach(function (id) {
      const piece = pieceById(id);
      if (!piece) return;
      const item = element("li");
      const pick = element("button", undefined, "mend-offer");
      pick.type = "button";
      pick.appendChild(pieceLabel(piece, ""));
      pick.addEventListener("click", function () { select({ piece: piece, node: n.name, side: "" }); });
      marksOnRest(pick, piece, "");
      item.appendChild(pick);
      list.appendChild(item);
    });
    box.appendChild(list);
    if (!listedAll[n.name] && offered.length > kListed) {
      const more = element("button", (offered.length - kListed) + " more pieces");
      more.type = "button";
      more.addEventListener("click", function () { listedAll[n.name] = true; renderConvert(); });
      box.appendChild(more);
    }
    convertBox.appendChild(box);
  });
}

function takeOut(node, id) {
  picks.pieces[node] = (picks.pieces[node] || []).filter(function (given) { return given !== id; });
  if (!picks.pieces[node].length) delete picks.pieces[node];
  mendAgain();
}

// Whether two picks of one piece take a triangle both: the whole piece
// meets either side, a side only itself.
function overlap(a, b, piece) {
  const x = sideOf(a, piece), y = sideOf(b, piece);
  return !x || !y || x === y;
}
function ofPiece(id, piece) { return id === piece.id || id === piece.id + "/left" || id === piece.id + "/right"; }

// `piece` (or its side) becomes `node`: any choice that took the same
// triangles goes.
function give(node, piece, side) {
  const id = pickId(piece, side);
  Object.keys(picks.pieces).forEach(function (other) {
    picks.pieces[other] = picks.pieces[other].filter(function (given) {
      return !ofPiece(given, piece) || !overlap(given, id, piece);
    });
    if (!picks.pieces[other].length) delete picks.pieces[other];
  });
  picks.pieces[node] = (picks.pieces[node] || []).concat([id]);
  picked = performance.now();
  mendAgain();
}

// ---- the part picked ----

// When a conversion's choice was made: the time to its mended car's verdict.
let picked = 0;

// The part picked: { piece (kestrune_pieces' piece, or null), hit (the
// view's, or null), node (the node whose list it was picked from) }.
function select(given) {
  selected = given;
  Car3D.markPiece(given.piece, "");
  renderPicked();
}

// The node a part belongs to: the light node its material lights with, or
// the node its piece was given to, or the node its frame was picked to
// become; null for none.
function ownerOf(sel) {
  if (sel.hit && sel.hit.lightNode) return sel.hit.lightNode;
  // A piece given whole is that node's; one given by a side keeps its other side free.
  const held = sel.piece && nodeHolding(sel.piece);
  if (held && !held.side) return held.node;
  if (sel.hit) {
    const node = Object.keys(picks.nodes).find(function (n) { return picks.nodes[n].frame === sel.hit.frameIndex; });
    if (node) return node;
  }
  return null;
}

function button(text, id, act) {
  const made = element("button", text);
  made.type = "button";
  if (id) made.id = id;
  made.addEventListener("click", act);
  return made;
}

// What the picked part may become: a piece for one of the converted nodes
// (whole or one side), the frame a missing node is renamed from, or a
// texture whose materials on a node's objects become light materials. A
// part of a node offers only that node's choices.
function renderPicked() {
  pickedBox.textContent = "";
  const sel = selected;
  if (!sel) { pickedBox.appendChild(element("span", "Click a part in the 3D view to pick it.")); return; }
  const owner = ownerOf(sel);
  const line = element("div", undefined, "mend-picked-line");
  line.appendChild(element("span", "picked: "));
  if (sel.piece) line.appendChild(pieceLabel(sel.piece, ""));
  else if (sel.hit) line.appendChild(element("span", "frame " + (sel.hit.frame || "(unnamed)") + (sel.hit.texture ? ", texture " + sel.hit.texture : "")));
  if (owner) line.appendChild(element("span", " \u2014 a part of " + owner, "mend-owner"));
  pickedBox.appendChild(line);
  const actions = element("div", undefined, "mend-picked-actions");
  // Pieces for a node made from pieces.
  const nodes = convertedNodes().map(function (n) { return n.name; }).filter(function (n) { return !owner || n === owner; });
  if (sel.piece && nodes.length && !(sel.hit && sel.hit.lightNode)) {
    const held = nodeHolding(sel.piece);
    const which = element("select");
    which.id = "mend-picked-node";
    nodes.forEach(function (n) { const o = element("option", n); o.value = n; which.appendChild(o); });
    const x = sel.piece.centre[0];
    // The module lists the light bar's nodes in order: the left, centre and
    // right sirens first.
    const bar = convert.nodes.map(function (n) { return n.name; });
    const likely = owner || sel.node || (x < -0.2 ? bar[0] : x > 0.2 ? bar[2] : bar[1]);
    which.value = nodes.indexOf(likely) >= 0 ? likely : nodes[0];
    const whole = button("", "mend-make-whole", function () { give(which.value, sel.piece, ""); });
    const left = button("", "mend-make-left", function () { give(which.value, sel.piece, "left"); });
    const right = button("", "mend-make-right", function () { give(which.value, sel.piece, "right"); });
    const word = function () {
      whole.textContent = "make it " + which.value;
      left.textContent = "left half: " + which.value;
      right.textContent = "right half: " + which.value;
    };
    which.addEventListener("change", word);
    word();
    [["", whole], ["left", left], ["right", right]].forEach(function (each) { marksOnRest(each[1], sel.piece, each[0]); });
    const label = element("label", "it becomes ");
    label.appendChild(which);
    actions.append(label, whole, left, right);
    if (held) {
      actions.appendChild(button("take it out of " + held.node, "mend-take-out", function () {
        takeOut(held.node, pickId(sel.piece, held.side));
      }));
    }
  }
  // The frames offered for a missing node's rename.
  const fixes = ((answer && answer.errors.length && good) ? good : answer || { fixes: [] }).fixes;
  if (sel.hit) {
    const frame = sel.hit.frameIndex;
    fixes.forEach(function (fix) {
      if (fix.kind !== "nodeMissing" || !fix.node || (owner && owner !== fix.node)) return;
      const offered = (frameChoices[fix.node] || []).some(function (c) { return c.frame === frame; });
      const taken = picks.nodes[fix.node] && picks.nodes[fix.node].frame === frame;
      if (!offered || taken) return;
      actions.appendChild(button("the frame \u201c" + sel.hit.frame + "\u201d becomes " + fix.node, "mend-rename-" + fix.node, function () {
        picks.nodes[fix.node] = { name: sel.hit.frame, frame: frame };
        mendAgain();
      }));
    });
    // The textures of a node's objects: the node whose frame the part hangs on.
    const nodeOfFrame = Object.keys(textureChoices).find(function (n) {
      return (picks.nodes[n] ? picks.nodes[n].frame === frame : sel.hit.frame === n) && (!owner || owner === n);
    });
    if (nodeOfFrame && sel.hit.texture && textureChoices[nodeOfFrame].indexOf(sel.hit.texture) >= 0) {
      const ticked = picks.textures[nodeOfFrame] || {};
      if (!ticked[sel.hit.texture]) {
        actions.appendChild(button("\u201c" + sel.hit.texture + "\u201d on " + nodeOfFrame + " becomes a light material",
                                   "mend-texture-" + nodeOfFrame, function () {
          ticked[sel.hit.texture] = true;
          picks.textures[nodeOfFrame] = ticked;
          mendAgain();
        }));
      }
    }
  }
  if (!actions.firstChild) actions.appendChild(element("span", "nothing to choose for it"));
  pickedBox.appendChild(actions);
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
    const pieces = piecesNow();
    first = mendAndTake().then(async function (taken) {
      const listed = await pieces;
      if (car && car.model === files.model) convert = listed;
      return taken;
    });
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
  // A conversion's mended car is shown at once: the 3D view plays it.
  const converting = Object.keys(picks.pieces).length > 0 && mended !== null;
  if (converting) showInput.checked = true;
  render();
  if (picked) { Page.note({ convertMs: performance.now() - picked }); picked = 0; }
  if (wasShown || converting) await onShown();
  Page.count("mends");
}

// The mended files, when the model maker chose to see them in place of the files given.
function shown() { return showInput.checked && mended ? mended : null; }

showInput.addEventListener("change", function () { onShown(); });
// A part clicked in the 3D view: picked and marked there, nothing mended.
// Its piece is the one the module lists on its atomic's slot nearest it.
document.addEventListener("car-part-picked", function (e) {
  if (panel.hidden) return;
  const hit = e.detail;
  let piece = null;
  if (convert && hit.piece && !hit.mirrored && !hit.lightNode) {
    let distance = Infinity;
    convert.pieces.forEach(function (p) {
      if (p.atomic !== hit.atomic || p.slot !== hit.slot) return;
      const far = Math.hypot(p.centre[0] - hit.piece.centre[0], p.centre[1] - hit.piece.centre[1], p.centre[2] - hit.piece.centre[2]);
      if (far < distance) { piece = p; distance = far; }
    });
  }
  selected = { piece: piece, hit: hit, node: null, side: "" };
  renderPicked();
  Page.count("picks");
});

// `run()` shows the car again, as shown() now gives it.
function whenShown(run) { onShown = run; }

export const MendPanel = { forget: forget, hide: hide, show: show, shown: shown, whenShown: whenShown, forCar: forCar,
                           picksOf: picksOf };
