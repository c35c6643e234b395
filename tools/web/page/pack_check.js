// The pack check's steps in the module (tools/web/pack_exports.cpp), over the
// files given: only an archive's directory and each car's two entries are
// read, through File.slice, never a whole archive. Then, when asked, the
// pack's mend: each car with light nodes mended, and each archive that holds
// mended files rewritten as a Blob of slices of the original and the few new
// bytes, so that not even its download holds the archive in memory.
const PackCheck = (function () {
"use strict";
const kReadAhead = 8;  // cars, at most 600 KB each in a real pack
const callJson = CheckerModule.callJson;
let given = [], kinds = [], fromArchive = false;
// Each pack check begins the module's pack anew; a mend of the pack before
// stops at its next step rather than mend the new one with the old bytes.
let generation = 0;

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

// A car's part: its bytes, or none when it is missing or too large to be a
// model file (the module's row says so from the part's size).
async function readPart(part, name) {
  if (!part) return { bytes: null };
  if (await CheckerModule.sizeRefusal({ name: name, size: part.size })) return { bytes: null };
  return bytesOf(partBlob(part), partName(part));
}
function readCar(car) {
  return Promise.all([readPart(car.modelPart, car.modelFile), readPart(car.dictionaryPart, car.dictionaryFile)]);
}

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
  ++generation;
  given = list;
  const notes = [];
  await callJson("kestrune_pack_reset", []);
  kinds = [];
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
  const readAhead = function (c) { return c < cars.length ? readCar(cars[c]) : null; };
  for (let c = 0; c < kReadAhead; ++c) ahead.push(readAhead(c));
  let shown = performance.now(), waitMs = 0, checkMs = 0;
  for (let c = 0; c < cars.length; ++c) {
    const waiting = performance.now();
    const parts = await ahead.shift();
    ahead.push(readAhead(c + kReadAhead));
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

// An archive's whole directory: its header's count of entries says how long
// it is. The rewrite says so when the file holds less.
async function wholeDirectory(file) {
  const header = await bytesOf(file.slice(0, 8), file.name);
  if (header.length < 8) return header;
  const length = 8 + 32 * new DataView(header.buffer).getUint32(4, true);
  return bytesOf(file.slice(0, Math.min(length, file.size)), file.name);
}

// The mended archive `i` (`file`) as a Blob: the module's pieces in order,
// each a slice of the original file or bytes copied from the module before
// its next call.
async function rewrite(i, file, still) {
  const head = await wholeDirectory(file);
  still();
  const answer = await callJson("kestrune_pack_rewrite", [i, head, file.size]);
  const pieces = [];
  for (const piece of answer.pieces) {
    if (piece.piece !== undefined) still();
    pieces.push(piece.piece !== undefined
      ? await CheckerModule.bytes("kestrune_pack_piece", "kestrune_pack_piece_size", piece.piece)
      : file.slice(piece.offset, piece.offset + piece.size));
  }
  return new Blob(pieces, { type: "application/octet-stream" });
}

// The pack checked last, mended: every car of `rows` with light nodes gets
// each fix that needs no choice (`progress` hears how far it is). → { table:
// the rows again, each with what the mend made of its car; mended, waiting:
// how many cars were mended, and how many wait for a choice; downloads:
// [{ name, blob }] the archives and loose files mended, under their own
// names; problems: [lines] archives that could not be written, whose cars are
// then not mended }. The module plans what goes where; the page reads and
// writes. The vehicle list is never changed: the cars keep their names.
async function mend(cars, rows, progress) {
  const mine = generation, files = given;
  // Called right before each step of the module's, with no wait between.
  const still = function () {
    if (generation !== mine) throw new Error("another pack was given while this one was mended");
  };
  let mended = 0, waiting = 0;
  const withNodes = rows.filter(function (row) { return row.hasLightNodes; });
  for (let k = 0; k < withNodes.length; ++k) {
    const car = cars[withNodes[k].car];
    const parts = await readCar(car);
    still();
    const said = await callJson("kestrune_pack_mend", [withNodes[k].car, parts[0], parts[1]]);
    if (said.mended) ++mended;
    if (said.waiting) ++waiting;
    progress(k + 1, withNodes.length);
  }
  const downloads = [], problems = [];
  still();
  for (const i of (await callJson("kestrune_pack_mended_archives", [])).archives) {
    try {
      downloads.push({ name: files[i].name, blob: await rewrite(i, files[i], still) });
    } catch (failure) {
      still();
      const line = files[i].name + ": the mended files cannot be written into it: " + Page.failureText(failure);
      problems.push(line);
      mended -= (await callJson("kestrune_pack_unwritten", [i, line])).cars.length;
    }
  }
  still();
  for (const loose of (await callJson("kestrune_pack_mended_loose", [])).files) {
    still();
    const bytes = await CheckerModule.bytes("kestrune_pack_mended_file", "kestrune_pack_mended_file_size", loose.index);
    downloads.push({ name: files[loose.file].name, blob: new Blob([bytes], { type: "application/octet-stream" }) });
  }
  still();
  return { table: await callJson("kestrune_pack_table", []), mended: mended, waiting: waiting, downloads: downloads,
           problems: problems };
}

return { check: check, part: part, mend: mend };
})();
