// The checker page's pack exports (tools/web/pack_exports.cpp) driven in node
// as the page drives them: each file read only in the slices the module asks
// for, over the small pack that kestrune_pack_fixtures writes, then the
// pack's mend and its archive rewritten as pieces; and the page's own reads
// of a car's parts into the module (tools/web/page/module_calls.js).
//   node pack_exports_test.mjs --wasm kestrune_checker.wasm --fixtures kestrune_pack_fixtures
import { openSync, readSync, closeSync, fstatSync, readFileSync, readdirSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join, basename } from 'node:path';
import { tmpdir } from 'node:os';
import { execFileSync } from 'node:child_process';
import { kestruneModuleCalls } from '../page/module_calls.js';
import { loadChecker } from './checker_wasm.mjs';
import assert from 'node:assert/strict';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
if (!args.wasm || !args.fixtures) throw new Error('usage: pack_exports_test.mjs --wasm FILE --fixtures PROGRAM');
const folder = mkdtempSync(join(tmpdir(), 'kestrune-pack-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
execFileSync(args.fixtures, [folder]);

const { module, e, call } = await loadChecker(args.wasm);

// A file as the page has it: a name, a size, and slices read on demand.
class Given {
  constructor(path, name = basename(path)) {
    this.path = path;
    this.name = name;
    this.size = fstatSync(this.fd = openSync(path, 'r')).size;
    this.read = 0;
  }
  slice(offset, size) {
    const bytes = new Uint8Array(Math.min(size, Math.max(this.size - offset, 0)));
    readSync(this.fd, bytes, 0, bytes.length, offset);
    this.read += bytes.length;
    return bytes;
  }
  close() { closeSync(this.fd); }
}

// The page's steps over the files given; returns what each step said. With
// `check` false, the cars are paired but not checked.
function checkPack(files, check = true) {
  call('kestrune_pack_reset');
  const said = { directories: {}, list: null };
  const byName = Object.fromEntries(files.map((f) => [f.name.toLowerCase(), f]));
  files.forEach((file, index) => {
    const kind = call('kestrune_pack_kind', file.name).kind;
    if (kind === 'archive') {
      const dir = file.name.replace(/\.img$/i, '.dir');
      const dirName = byName[dir.toLowerCase()] ? dir : null;
      let answer = call('kestrune_pack_directory', index, file.name, file.slice(0, 8), file.size, dirName);
      if (answer.need) answer = call('kestrune_pack_directory', index, file.name, file.slice(0, answer.need), file.size, dirName);
      if (answer.readDirectoryFile) {
        const d = byName[dir.toLowerCase()];
        answer = Object.assign(call('kestrune_pack_version1', index, file.name, file.size, d.slice(0, d.size), d.name),
                               { what: answer.what });
      }
      said.directories[file.name] = answer;
    } else if (kind === 'model' || kind === 'dictionary') {
      call('kestrune_pack_loose', index, file.name, file.size);
    } else if (kind === 'vehicle list') {
      said.list = call('kestrune_pack_list', file.name, file.slice(0, file.size));
    } else if (kind === 'settings') {
      call('kestrune_pack_settings', file.slice(0, file.size));
    }
  });
  said.pairing = call('kestrune_pack_pair');
  if (!check) return said;
  const part = (p) => (p ? files[p.file].slice(p.offset, p.size) : null);
  said.pairing.cars.forEach((car, i) => {
    const row = call('kestrune_pack_check', i, part(car.modelPart), part(car.dictionaryPart));
    assert.equal(row.car, i);
  });
  said.table = call('kestrune_pack_table');
  return said;
}

const at = (name) => new Given(join(folder, name));
const expectedRows =
  'number\tmodel\tdictionary\tlight nodes\toutcome\n' +
  '400\tlandstal\tlandstal\t\tno light nodes\n' +
  '596\tcopcarla\tcopcarla\tsiren_l, siren_c, siren_r\tlights: siren_l, siren_c, siren_r\n' +
  '597\tcopcarsf\tcopcarsf\tsiren_l, siren_r\tnever lights: the texture dictionary lacks "vehiclespclights_on": ' +
  'add it beside "vehiclespclights", or this car never lights\n' +
  '598\tcopcarvg\tcopcarvg\t\tdamaged: copcarvg.dff: offset 0x30: Frame List: Struct missing\n' +
  '599\tcopcarru\tcopcarru\t\tnot in the archive: copcarru.txd\n' +
  '601\tswatvan\tswatvan\tsiren_l, siren_r, strobelight_l, strobelight_r\tlights partly: "siren_r" never lights: ' +
  "the model's siren pattern does not use it\n";
let failed = 0, passed = 0;
async function test(name, body) {
  try {
    await body();
    passed++;
  } catch (error) {
    failed++;
    console.error(`FAILED ${name}: ${error.message}`);
  }
}

test('a version 2 archive with its vehicle list and settings', () => {
  const files = [at('gta3.img'), at('vehicles.ide'), at('Kestrune.ini')];
  const said = checkPack(files);
  assert.deepEqual(said.directories['gta3.img'], { need: 0, what: '', readDirectoryFile: false, entries: 11, problems: [] });
  assert.deepEqual(said.list, { cars: 6, problems: [] });
  assert.equal(said.pairing.numbersKnown, true);
  assert.deepEqual(said.pairing.problems,
    ['vehicles.ide line 6: model 599 (copcarru): copcarru.txd is not in the archive']);
  assert.deepEqual(said.pairing.cars[0].modelPart, { file: 0, offset: 2048, size: 2048 });
  assert.equal(said.table.summary,
    '6 vehicles: 3 with light nodes, 1 lights, 1 lights partly, 1 never lights, 1 damaged, 1 not in the archive');
  assert.equal(said.table.numbers, '');
  assert.equal(said.table.large, false);
  assert.equal(said.table.text, expectedRows);
  assert.deepEqual(said.table.rows[1], {
    car: 0, number: 596, model: 'copcarla', dictionary: 'copcarla', nodes: ['siren_l', 'siren_c', 'siren_r'],
    lit: ['siren_l', 'siren_c', 'siren_r'], outcome: 'lights', detail: '', mend: '', hasLightNodes: true,
    text: 'lights: siren_l, siren_c, siren_r' });
  // The swat van's own pattern leaves its right siren dark: a row the page marks apart.
  assert.equal(said.table.rows[5].outcome, 'partly');
  assert.equal(said.table.rows[5].hasLightNodes, true);
  // The header, the directory (8 + 11 × 32 bytes) and the cars' eleven files of one sector each, nothing else.
  assert.equal(files[0].read, 8 + 8 + 11 * 32 + 11 * 2048);
  files.forEach((f) => f.close());
});

test('a version 1 archive is read through its directory file', () => {
  const files = [at('old.img'), at('old.dir'), at('vehicles.ide'), at('Kestrune.ini')];
  const said = checkPack(files);
  assert.equal(said.directories['old.img'].what, 'old.img has no header, as a version 1 archive has: its directory is read from old.dir');
  assert.equal(said.directories['old.img'].entries, 11);
  assert.equal(said.table.text, expectedRows);
  files.forEach((f) => f.close());
});

test('a file that is no archive says so, and the loose files are still checked', () => {
  const loose = readdirSync(join(folder, 'loose')).sort().map((n) => new Given(join(folder, 'loose', n), 'loose/' + n));
  const files = [at('picture.img'), ...loose];
  const said = checkPack(files);
  assert.equal(said.directories['picture.img'].what,
    'picture.img is no model archive (no "VER2" header, and its size is not whole 2,048-byte sectors as a version 1 ' +
    "archive's is); nothing is read from it");
  assert.equal(said.pairing.numbersKnown, false);
  assert.equal(said.table.summary, '6 vehicles: 3 with light nodes, 2 light, 1 never lights, 1 damaged, 1 not given');
  assert.match(said.table.numbers, /^model numbers unknown/);
  // No number, so no pattern of the settings: the swat van lights both sirens.
  assert.equal(said.table.rows.map((r) => `${r.number} ${r.model} ${r.outcome}`).join('; '),
    'null copcarla lights; null copcarru missing; null copcarsf neverLights; null copcarvg damaged; ' +
    'null landstal noLightNodes; null swatvan lights');
  assert.deepEqual(said.table.rows[5].lit, ['siren_l', 'siren_r', 'strobelight_l', 'strobelight_r']);
  assert.equal(said.table.rows[1].text, 'not among the files given: copcarru.txd');
  files.forEach((f) => f.close());
});

test('a short head is answered with the bytes needed', () => {
  call('kestrune_pack_reset');
  const file = at('gta3.img');
  assert.deepEqual(call('kestrune_pack_directory', 0, 'gta3.img', file.slice(0, 4), file.size, null), { need: 8 });
  assert.deepEqual(call('kestrune_pack_directory', 0, 'gta3.img', file.slice(0, 8), file.size, null), { need: 8 + 11 * 32 });
  // A count the file cannot hold is refused from the header alone: no directory is asked for.
  const damaged = file.slice(0, 8);
  damaged.set([0xff, 0xff, 0xff, 0xff], 4);
  assert.deepEqual(call('kestrune_pack_directory', 1, 'big.img', damaged, 2 ** 30, null), {
    need: 0, what: '', readDirectoryFile: false, entries: 0,
    problems: ['big.img says it holds 4294967295 entries, but its 1073741824 bytes hold at most 33554431; ' +
               'its directory is damaged, and nothing is read from it'],
  });
  assert.deepEqual(call('kestrune_pack_check', 3, null, null), { errors: ['no such car'] });
  file.close();
});

// The module's bytes of one of its buffers, copied out.
function moduleBytes(pointer, size, index) {
  const length = e[size](index);
  return new Uint8Array(e.memory.buffer, e[pointer](index), length).slice();
}

// A car mended and kept by this module, as the page's own thread keeps a worker's mend. → the mend's answer.
function mendKept(car, model, dictionary) {
  const said = call('kestrune_pack_mend_record', car, model, dictionary);
  assert.deepEqual(call('kestrune_pack_put_mend', moduleBytes('kestrune_pack_record', 'kestrune_pack_record_size', 0)),
                   said);
  return said;
}

test('the pack mended: the archive rewritten keeps every byte it was not asked to change', () => {
  const files = [at('mend.img'), at('mend.ide')];
  const said = checkPack(files);
  const mends = {};
  said.table.rows.filter((row) => row.hasLightNodes).forEach((row) => {
    const car = said.pairing.cars[row.car];
    mends[row.model] = mendKept(row.car, files[0].slice(car.modelPart.offset, car.modelPart.size),
                            files[0].slice(car.dictionaryPart.offset, car.dictionaryPart.size));
  });
  assert.deepEqual(mends, {
    copcarla: { status: '', mended: false, waiting: false },
    // No centre asked for: the siren cycle skips a missing centre.
    copcarsf: { status: '', mended: false, waiting: false },
    copcarfl: { status: 'mended: the frame "Siren_L" is renamed "siren_l": names are matched exactly', mended: true,
                waiting: false },
  });
  assert.equal(call('kestrune_pack_table').rows.find((row) => row.model === 'copcarfl').mend, mends.copcarfl.status);
  assert.deepEqual(call('kestrune_pack_mended_loose'), { files: [] });

  const archive = files[0];
  const original = archive.slice(0, archive.size);
  const directoryEnd = 8 + 32 * new DataView(original.buffer).getUint32(4, true);
  // The module reads the archive's header itself: a head short of the directory is asked to grow.
  assert.deepEqual(call('kestrune_pack_rewrite', 0, archive.slice(0, 8), archive.size), { need: directoryEnd });
  assert.deepEqual(call('kestrune_pack_rewrite', 0, archive.slice(0, directoryEnd - 1), archive.size),
                   { need: directoryEnd });
  const rewritten = call('kestrune_pack_rewrite', 0, archive.slice(0, directoryEnd), archive.size);
  assert.equal(rewritten.entries, 1);
  const pieces = rewritten.pieces.map((piece) => (piece.piece !== undefined
    ? moduleBytes('kestrune_pack_piece', 'kestrune_pack_piece_size', piece.piece)
    : archive.slice(piece.offset, piece.size)));
  const mended = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  pieces.reduce((at, piece) => { mended.set(piece, at); return at + piece.length; }, 0);
  // Everything but the replaced entry's offset and size is the original's, up to the original's end.
  const entryOf = (name) => [...Array(said.directories['mend.img'].entries).keys()].find((i) =>
    new TextDecoder().decode(original.subarray(8 + 32 * i + 8, 8 + 32 * i + 32)).replace(/\0.*$/s, '') === name);
  const replaced = 8 + 32 * entryOf('copcarfl.dff');
  assert.deepEqual(mended.subarray(0, replaced), original.subarray(0, replaced));
  assert.deepEqual(mended.subarray(replaced + 6, original.length), original.subarray(replaced + 6));
  assert.equal(mended.length % 2048, 0);

  // The pieces put together are an archive the pack check reads, the car mended now lighting.
  const path = join(folder, 'mended.img');
  writeFileSync(path, mended);
  const again = checkPack([new Given(path, 'mend.img'), at('mend.ide')]);
  assert.equal(again.table.rows.find((row) => row.model === 'copcarfl').text, 'lights: siren_l, siren_c, siren_r');
  assert.deepEqual(again.table.rows.map((row) => row.outcome), ['lights', 'lights', 'lights']);
  files.forEach((f) => f.close());
});

// The page's workers check and mend the cars in modules of their own, and
// hand each row and mend as a record to the module that makes the table and
// the mended archive: taken there, they give the same table and archive.
test('rows and mends cross between modules as records', () => {
  const files = [at('gta3.img'), at('vehicles.ide'), at('Kestrune.ini')];
  const said = checkPack(files, false);
  const part = (p) => (p ? files[p.file].slice(p.offset, p.size) : null);
  const records = said.pairing.cars.map((car, i) => {
    const row = call('kestrune_pack_check', i, part(car.modelPart), part(car.dictionaryPart));
    return { row, record: moduleBytes('kestrune_pack_record', 'kestrune_pack_record_size', 0) };
  });
  checkPack(files, false);
  assert.equal(call('kestrune_pack_table').rows.length, 0);
  records.reverse().forEach(({ row, record }) => assert.deepEqual(call('kestrune_pack_put_row', record), row));
  assert.equal(call('kestrune_pack_table').text, expectedRows);
  // A record cut short, or of a car the pairing lacks, is refused.
  const { record } = records[0];
  assert.match(call('kestrune_pack_put_row', record.subarray(0, record.length - 1)).errors[0], /cut short/);
  const elsewhere = new TextEncoder().encode(new TextDecoder().decode(record).replace(/^\{"car":\d+/, '{"car":200'));
  assert.deepEqual(call('kestrune_pack_put_row', elsewhere), { errors: ['no such car'] });
  // A name crosses as it is, in the escapes the writer makes.
  const text = new TextDecoder().decode(record);
  const odd = text.replace(/"model":"[^"]*"/, '"model":"a\\u0009\\u003cb\\"c\\\\d"');
  assert.notEqual(odd, text);
  assert.equal(call('kestrune_pack_put_row', new TextEncoder().encode(odd)).model, 'a\t<b"c\\d');
  const unknown = text.replace(/"model":"[^"]*"/, '"model":"a\\u0100"');
  assert.match(call('kestrune_pack_put_row', new TextEncoder().encode(unknown)).errors[0], /not as written/);
  files.forEach((f) => f.close());

  // The mend: made and recorded in one module, kept in another, the same archive as the mend kept where it was made.
  const mendFiles = [at('mend.img'), at('mend.ide')];
  const mended = {};
  for (const how of ['kept', 'recorded']) {
    const pack = checkPack(mendFiles);
    const records = pack.table.rows.filter((row) => row.hasLightNodes).map((row) => {
      const car = pack.pairing.cars[row.car];
      const args = [row.car, mendFiles[0].slice(car.modelPart.offset, car.modelPart.size),
                    mendFiles[0].slice(car.dictionaryPart.offset, car.dictionaryPart.size)];
      if (how === 'kept') return { said: mendKept(...args) };
      return { said: call('kestrune_pack_mend_record', ...args),
               record: moduleBytes('kestrune_pack_record', 'kestrune_pack_record_size', 0) };
    });
    if (how === 'recorded') {
      checkPack(mendFiles);
      records.forEach(({ said, record }) => assert.deepEqual(call('kestrune_pack_put_mend', record), said));
    }
    const archive = mendFiles[0];
    const rewritten = call('kestrune_pack_rewrite', 0, archive.slice(0, 65536), archive.size);
    mended[how] = { table: call('kestrune_pack_table').text, pieces: rewritten.pieces.map((piece) => (piece.piece !== undefined
      ? [...moduleBytes('kestrune_pack_piece', 'kestrune_pack_piece_size', piece.piece)].join() : piece)) };
  }
  assert.equal(mended.recorded.pieces.length > 0, true);
  assert.deepEqual(mended.recorded, mended.kept);
  mendFiles.forEach((f) => f.close());
});

// Each car with light nodes mended as the page mends it. → each car's answer by model.
function mendAll(files, said) {
  const mends = {};
  const part = (p) => (p ? files[p.file].slice(p.offset, p.size) : null);
  said.table.rows.filter((row) => row.hasLightNodes).forEach((row) => {
    const car = said.pairing.cars[row.car];
    mends[row.model] = mendKept(row.car, part(car.modelPart), part(car.dictionaryPart));
  });
  return mends;
}

// The mended archive `i` of `files` put together from the rewrite's pieces.
function rewritten(files, i) {
  const archive = files[i];
  const head = archive.slice(0, 8);
  const answer = call('kestrune_pack_rewrite', i, archive.slice(0, 8 + 32 * new DataView(head.buffer).getUint32(4, true)),
                      archive.size);
  const pieces = answer.pieces.map((piece) => (piece.piece !== undefined
    ? moduleBytes('kestrune_pack_piece', 'kestrune_pack_piece_size', piece.piece)
    : archive.slice(piece.offset, piece.size)));
  const whole = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  pieces.reduce((at, piece) => { whole.set(piece, at); return at + piece.length; }, 0);
  return { entries: answer.entries, bytes: whole };
}

const modded = (names) => names.map((n) => new Given(join(folder, 'modded', n), n));
const moddedNames = ['gta3.img', 'vehicles.ide', 'polcar.dff', 'polcar.txd', 'spare.txd'];

test('a mod folder mended: the archive and the loose dictionary, each where it came from', () => {
  const files = modded(moddedNames);
  const said = checkPack(files);
  assert.deepEqual(said.pairing.problems, ['spare.txd: not used by any vehicle of vehicles.ide']);
  assert.deepEqual(mendAll(files, said), {
    copcarla: { status: '', mended: false, waiting: false },
    copcarsf: { status: '', mended: false, waiting: false },
    copcarfl: { status: 'mended: the frame "Siren_L" is renamed "siren_l": names are matched exactly', mended: true,
                waiting: false },
    polcar: { status: 'mended: "vehiclespclights_on" is made from "vehiclespclights", brightened', mended: true,
              waiting: false },
  });
  assert.deepEqual(call('kestrune_pack_mended_archives'), { archives: [0] });
  assert.deepEqual(call('kestrune_pack_mended_loose'), { files: [{ file: 3, path: 'polcar.txd', index: 0 }] });
  const archive = rewritten(files, 0);
  assert.equal(archive.entries, 1);
  const dictionary = moduleBytes('kestrune_pack_mended_file', 'kestrune_pack_mended_file_size', 0);
  assert.notDeepEqual(dictionary, files[3].slice(0, files[3].size));

  // The mended files in place of the old: every car lights, no file is left over.
  const out = join(folder, 'modded-out');
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out);
  writeFileSync(join(out, 'gta3.img'), archive.bytes);
  writeFileSync(join(out, 'polcar.txd'), dictionary);
  const again = [new Given(join(out, 'gta3.img')), ...modded(['vehicles.ide', 'polcar.dff']),
                 new Given(join(out, 'polcar.txd'))];
  const checked = checkPack(again);
  assert.deepEqual(checked.pairing.problems, []);
  assert.deepEqual(checked.table.rows.map((row) => `${row.model} ${row.outcome}`),
                   ['copcarla lights', 'copcarsf lights', 'copcarfl lights', 'polcar lights']);
  [...files, ...again].forEach((f) => f.close());
});

test('an archive that cannot be written takes its cars\' mends back, and the rows say so', () => {
  const files = modded(moddedNames);
  mendAll(files, checkPack(files));
  const why = 'gta3.img: the mended files cannot be written into it: the file changed';
  assert.deepEqual(call('kestrune_pack_unwritten', 0, why), { cars: [2] });
  const rows = call('kestrune_pack_table').rows;
  assert.equal(rows.find((row) => row.model === 'copcarfl').mend, 'not mended: ' + why);
  assert.match(rows.find((row) => row.model === 'polcar').mend, /^mended: /);
  assert.deepEqual(call('kestrune_pack_mended_archives'), { archives: [] });
  assert.equal(call('kestrune_pack_mended_loose').files.length, 1);
  files.forEach((f) => f.close());
});

// The page's single car: one call reads each file once and judges the car
// once, and its drawing and drive after it read and judge nothing again.
test('a car checked by one call is read once and judged once', () => {
  const files = [at('mend.img'), at('mend.ide')];
  const said = checkPack(files, false);
  const car = said.pairing.cars.find((c) => c.modelPart && c.dictionaryPart);
  const model = files[0].slice(car.modelPart.offset, car.modelPart.size);
  const dictionary = files[0].slice(car.dictionaryPart.offset, car.dictionaryPart.size);
  const counted = (run) => {
    const before = call('kestrune_counts');
    run();
    const after = call('kestrune_counts');
    return Object.fromEntries(Object.keys(after).map((key) => [key, after[key] - before[key]]));
  };
  const check = (withDrive) => () => assert.deepEqual(call('kestrune_check', model, car.modelFile, dictionary,
    car.dictionaryFile, null, 0, '', null, 0, withDrive, null, 0, null).errors ?? [], []);
  for (const [what, run, expected] of [
    ['the check with its drive', check(1), { models: 1, dictionaries: 1, judgements: 1 }],
    ['the verdict first', check(0), { models: 1, dictionaries: 1, judgements: 1 }],
    ['then its drive', () => assert.deepEqual(call('kestrune_drive').errors ?? [], []),
     { models: 0, dictionaries: 0, judgements: 0 }],
  ]) {
    assert.deepEqual(counted(run), expected, what);
  }
  files.forEach((f) => f.close());
});

// A pack's row opened in the single-car view by the module that checked it:
// its two files read again, to be drawn, its verdict the row's where the
// opening judges as the row's check did, and the answer and drawing the same
// as the single car's check gives.
test('a pack row opened reuses the verdict its check kept', () => {
  const files = [at('gta3.img'), at('vehicles.ide'), at('Kestrune.ini')];
  const settings = files[2].slice(0, files[2].size);
  const counted = (run) => {
    const before = call('kestrune_counts');
    const said = run();
    const after = call('kestrune_counts');
    return [said, Object.fromEntries(Object.keys(after).map((key) => [key, after[key] - before[key]]))];
  };
  // As the page asks: the verdict first, then the drive; → both answers and the drawable.
  const opened = (name, lead, c, number, edits) => {
    const [first, firstCounts] = counted(() => call(name, ...lead, c.model, c.car.modelFile, c.dictionary,
      c.car.dictionaryFile, settings, number, edits, 0, 0, null, 0, null));
    const [driven, driveCounts] = counted(() => call('kestrune_drive'));
    return { first, driven, drawable: moduleBytes('kestrune_drawable', 'kestrune_drawable_size', 0),
             counts: [firstCounts, driveCounts] };
  };
  const read = { models: 1, dictionaries: 1 }, none = { models: 0, dictionaries: 0, judgements: 0 };
  const said = checkPack(files);
  const cars = said.pairing.cars.map((car, i) => ({
    car, i, model: car.modelPart && files[0].slice(car.modelPart.offset, car.modelPart.size),
    dictionary: car.dictionaryPart && files[0].slice(car.dictionaryPart.offset, car.dictionaryPart.size),
  })).filter((c) => c.model && c.dictionary && c.car.number !== null);
  assert.ok(cars.length >= 3);
  for (const c of cars) {
    const number = String(c.car.number);
    // A car whose files do not read is judged by neither.
    const judged = said.table.rows.find((row) => row.car === c.i).outcome === 'damaged' ? 0 : 1;
    for (const [what, setUp, asked, edits, judgements] of [
      ['its own number', () => {}, number, null, 0],
      ['another number', () => {}, '1', null, 1],
      ['a pattern edited', () => {}, number, 'SirenPattern\t250 250', 1],
      ['the pack set up again, not checked', () => checkPack(files, false), number, null, 1],
    ]) {
      const label = `${c.car.model}, ${what}`;
      checkPack(files);
      setUp();
      const expected = opened('kestrune_check', [], c, asked, edits);
      setUp();
      const got = opened('kestrune_pack_open', [c.i], c, asked, edits);
      assert.deepEqual(got.counts, [{ ...read, judgements: judgements * judged }, none], label);
      assert.deepEqual(expected.counts[0], { ...read, judgements: judged }, label);
      assert.deepEqual(got.first, expected.first, label);
      assert.deepEqual(got.driven, expected.driven, label);
      assert.deepEqual(got.drawable, expected.drawable, label);
      assert.ok(!judged || (got.first.verdictTable && got.drawable.length > 0), label);
    }
  }
  assert.deepEqual(call('kestrune_pack_open', 99, cars[0].model, 'a.dff', cars[0].dictionary, 'a.txd', null, 0, '',
                        null, 0, 0, null, 0, null).errors ?? [], []);
  files.forEach((f) => f.close());
});

// The workers' reads of a car's parts (tools/web/page/module_calls.js): straight
// into the module's memory through reused buffers, or whole where a browser's
// blobs give no such reads; a read that fails gives its block back.
const pageCalls = kestruneModuleCalls(Promise.resolve(module));
// A blob as a browser without byte reads of blobs has it.
const withoutByteReads = (blob) => ({
  size: blob.size,
  arrayBuffer: () => blob.arrayBuffer(),
  stream: () => ({ getReader: (options) => { if (options) throw new TypeError('no byte reads'); return blob.stream().getReader(); } }),
});
// A blob whose reads give `given` bytes of its `size`, then fail (or end).
const cutShort = (size, given, fails) => ({
  size,
  stream: () => new ReadableStream({ type: 'bytes', start(controller) {
    controller.enqueue(new Uint8Array(given).fill(0x41));
    if (fails) controller.error(new Error('the disk failed'));
    else controller.close();
  } }),
});

await test('a vehicle list read into the module\'s memory reads as the bytes given whole', async () => {
  // Past the read buffer's 512 KB several times, so that the reads take turns with the buffer.
  const line = readFileSync(join(folder, 'vehicles.ide'));
  const parts = [line];
  for (let size = line.length; size < 1600000; size += 32) parts.push(new TextEncoder().encode('# ' + 'x'.repeat(29) + '\n'));
  const blob = new Blob(parts), whole = new Uint8Array(await blob.arrayBuffer());
  const expected = await pageCalls.callJson('kestrune_pack_list', ['vehicles.ide', whole]);
  assert.equal(expected.cars, 6);
  for (const given of [blob, withoutByteReads(blob)]) {
    assert.deepEqual(await pageCalls.callJson('kestrune_pack_list', ['vehicles.ide', await pageCalls.stored(given)]), expected);
  }
});

await test('a read that fails or ends short frees its block and says why', async () => {
  const e = await pageCalls.ready();
  for (const [blob, why] of [[cutShort(100000, 30000, true), 'the disk failed'],
                             [cutShort(100000, 30000, false), 'the file changed since it was given']]) {
    const free = e.malloc(100000);
    e.free(free);
    await assert.rejects(pageCalls.stored(blob), new RegExp(why));
    const next = e.malloc(100000);
    assert.equal(next, free, 'the failed read kept its block');
    e.free(next);
  }
});

console.log(`pack exports: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
