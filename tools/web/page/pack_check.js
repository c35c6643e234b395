// The pack check's steps in the module (tools/web/pack_exports.cpp), over the
// files given: only an archive's directory and each car's two entries are
// read, through File.slice, never a whole archive.
const PackCheck = (function () {
"use strict";
const kReadAhead = 8;  // cars, at most 600 KB each in a real pack
const callJson = CheckerModule.callJson;
let given = [], fromArchive = false;

// A file that cannot be read (moved, or changed since it was given) is named.
async function bytesOf(blob, name) {
  try {
    return new Uint8Array(await blob.arrayBuffer());
  } catch (failure) {
    throw new Error(name + ": " + Page.failureText(failure));
  }
}
function nameOf(f) { return f.webkitRelativePath || f.name; }
function stem(name) { return name.replace(/^.*[\\/]/, "").replace(/\.[^.]*$/, "").toLowerCase(); }
function partBlob(part) { return given[part.file].slice(part.offset, part.offset + part.size); }
function partName(part) { return nameOf(given[part.file]); }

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

// Every car of the files given, in one table; `progress` hears how far the
// checks are. The answer also says how long the page waited for the cars'
// bytes and how long the module took to check them.
async function check(list, settings, progress) {
  given = list;
  const notes = [];
  await callJson("kestrune_pack_reset", []);
  const kinds = [];
  for (const f of given) kinds.push(await CheckerModule.kindOf(f.name));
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
    if (await CheckerModule.sizeRefusal({ name: name, size: part.size })) return { bytes: null };
    return bytesOf(partBlob(part), partName(part));
  };
  const readCar = function (c) {
    return c < cars.length ? Promise.all([readPart(cars[c].modelPart, cars[c].modelFile),
                                          readPart(cars[c].dictionaryPart, cars[c].dictionaryFile)]) : null;
  };
  for (let c = 0; c < kReadAhead; ++c) ahead.push(readCar(c));
  let shown = performance.now(), waitMs = 0, checkMs = 0;
  for (let c = 0; c < cars.length; ++c) {
    const waiting = performance.now();
    const parts = await ahead.shift();
    ahead.push(readCar(c + kReadAhead));
    const checking = performance.now();
    await callJson("kestrune_pack_check", [c, parts[0], parts[1]]);
    waitMs += checking - waiting;
    checkMs += performance.now() - checking;
    // Now and then the page draws, so that it says how far it is.
    if (performance.now() - shown > 200) {
      progress(c + 1, cars.length);
      await new Promise(function (done) { setTimeout(done, 0); });
      shown = performance.now();
    }
  }
  const table = await callJson("kestrune_pack_table", []);
  if (table.numbers) notes.unshift(table.numbers);
  return { table: table, notes: notes, cars: cars, files: given, waitMs: waitMs, checkMs: checkMs };
}

// A car's file as the single-car view takes it: its bytes, or the line that
// says why there are none.
async function part(fileName, where) {
  if (!where) {
    return { name: fileName, refusal: fileName + (fromArchive ? ": not in the archive" : ": not among the files given") };
  }
  const refusal = await CheckerModule.sizeRefusal({ name: fileName, size: where.size });
  return { name: fileName, refusal: refusal, bytes: refusal ? null : await bytesOf(partBlob(where), partName(where)) };
}

return { check: check, part: part };
})();
