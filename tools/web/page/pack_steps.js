// The pack check's steps over one instance of the module (`calls`, from
// kestruneModuleCalls) and the files given: only an archive's directory and
// each car's two entries are read, through File.slice, never a whole
// archive. The page's own instance and each worker's (pack_workers.js) are
// set up by the same steps over the same files, so that a car's index means
// the same car in all of them; the workers' bundle takes it too, so it names
// nothing of the page.
export function kestrunePackSteps(calls) {
const callJson = calls.callJson;

function failureText(failure) { return String(failure && failure.message || failure); }

// A file that cannot be read (moved, or changed since it was given) is named.
async function bytesOf(blob, name) {
  try {
    return new Uint8Array(await blob.arrayBuffer());
  } catch (failure) {
    throw new Error(name + ": " + failureText(failure));
  }
}
// The files given as the steps take them: { files, names }, each file's name
// as the page shows it (a folder's files with their relative path, which
// a copy of the file sent to a worker may not keep).
function given(files) {
  return { files: files, names: files.map(function (f) { return f.webkitRelativePath || f.name; }) };
}
function stem(name) { return name.replace(/^.*[\\/]/, "").replace(/\.[^.]*$/, "").toLowerCase(); }

// An archive's directory: its first 64 KB, then as many bytes as it asks for.
async function directory(files, i, kinds, notes) {
  const file = files[i];
  const beside = files.find(function (f, j) {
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

// The module's pack begun anew with the files `given` and the settings'
// bytes (or null), every car paired with its parts. → { notes: [lines],
// cars: the pairing's cars, fromArchive, kinds: each file's kind }.
async function setUp(given, settings) {
  const files = given.files, notes = [];
  await callJson("kestrune_pack_reset", []);
  const kinds = [];
  for (const f of files) kinds.push(await calls.kindOf(f.name));
  for (let i = 0; i < files.length; ++i) {
    if (kinds[i] === "archive") await directory(files, i, kinds, notes);
    else if (kinds[i] === "model" || kinds[i] === "dictionary") {
      await callJson("kestrune_pack_loose", [i, given.names[i], files[i].size]);
    }
  }
  // The game's own list first, if there are several.
  const lists = files.filter(function (f, i) { return kinds[i] === "vehicle list"; }).sort(function (a, b) {
    return (b.name.toLowerCase() === "vehicles.ide") - (a.name.toLowerCase() === "vehicles.ide");
  });
  if (lists.length) {
    const read = await callJson("kestrune_pack_list", [lists[0].name, await bytesOf(lists[0], lists[0].name)]);
    notes.push.apply(notes, read.problems);
    lists.slice(1).forEach(function (f) { notes.push(f.name + ": not read; the vehicle list is " + lists[0].name); });
  }
  await callJson("kestrune_pack_settings", [settings]);
  const pairing = await callJson("kestrune_pack_pair", []);
  notes.push.apply(notes, pairing.problems);
  return { notes: notes, cars: pairing.cars, fromArchive: pairing.fromArchive, kinds: kinds };
}

function partBlob(given, part) { return given.files[part.file].slice(part.offset, part.offset + part.size); }
function partName(given, part) { return given.names[part.file]; }

// A car's part: its bytes, or none when it is missing or too large to be a
// model file (the module's row says so from the part's size).
async function readPart(given, part, name) {
  if (!part) return { bytes: null };
  if (await calls.sizeRefusal({ name: name, size: part.size })) return { bytes: null };
  try {
    return await calls.stored(partBlob(given, part));
  } catch (failure) {
    throw new Error(partName(given, part) + ": " + failureText(failure));
  }
}
// Both parts, or the first failure, with the other part's block given back.
async function readCar(given, car) {
  const parts = await Promise.allSettled([readPart(given, car.modelPart, car.modelFile),
                                          readPart(given, car.dictionaryPart, car.dictionaryFile)]);
  const failed = parts.find(function (p) { return p.status === "rejected"; });
  if (failed) {
    parts.forEach(function (p) { if (p.status === "fulfilled") calls.release(p.value); });
    throw failed.reason;
  }
  return parts.map(function (p) { return p.value; });
}

return { given: given, setUp: setUp, readCar: readCar, bytesOf: bytesOf, partBlob: partBlob, partName: partName,
         failureText: failureText };
}

// A browser refuses to read a file given that has changed on disk since, in
// words of its own ("network error"); the page says what happened.
export function changedOnDisk(text) {
  const read = /^(.+?): (NotReadableError\b.*|network error|.*could not be read.*)$/i.exec(text);
  return read ? read[1] + ": changed on disk since it was given; give it again" : text;
}
