// The pack check over the files given (tools/web/pack_exports.cpp): the
// page's own module pairs every car with its parts, the workers
// (pack_workers.js) check the cars, and the page's module keeps their rows
// and makes the table. Then, when asked, the pack's mend: the workers mend
// each car with light nodes, and each archive that holds mended files is
// rewritten as a Blob of slices of the original and the few new bytes, so
// that not even its download holds the archive in memory.
import { CheckerModule } from "./checker_module.js";
import { kestrunePackSteps } from "./pack_steps.js";
import { PackWorkers } from "./pack_workers.js";

const callJson = CheckerModule.callJson;
const steps = kestrunePackSteps(CheckerModule);
// Each pack check begins the module's pack anew; a mend of the pack before
// stops at its next step rather than mend the new one with the old bytes.
let generation = 0;

// The mended archive `i` (`file`) as a Blob: the module's pieces in order,
// each a slice of the original file or bytes copied from the module before
// its next call. The module asks for as much of the archive's head as its
// directory needs.
async function rewrite(i, file, still) {
  let head = Math.min(file.size, 65536), answer;
  for (;;) {
    const bytes = await steps.bytesOf(file.slice(0, head), file.name);
    still();
    answer = await callJson("kestrune_pack_rewrite", [i, bytes, file.size]);
    if (!answer.need || answer.need <= head) break;
    head = Math.min(answer.need, file.size);
  }
  const mended = await CheckerModule.blob(answer.pieces.map(function (piece) {
    return piece.piece !== undefined
      ? { pointer: "kestrune_pack_piece", size: "kestrune_pack_piece_size", index: piece.piece }
      : file.slice(piece.offset, piece.offset + piece.size);
  }));
  // A pack given meanwhile has begun the module anew: its pieces are gone.
  still();
  return mended;
}

// Every car of the files given, in one table; `progress(done, all)` hears
// how far the checks are. → the pack: { table, notes, cars, files, mend,
// part } (mend and part below).
async function check(files, settings, progress) {
  const mine = ++generation;
  const stale = function () { return Object.assign(new Error("another pack was given meanwhile"), { stale: true }); };
  const bytes = settings ? settings.bytes : null, given = steps.given(files);
  const set = (await Promise.all([steps.setUp(given, bytes), PackWorkers.setUp(mine, given, bytes)]))[0];
  if (generation !== mine) throw stale();
  const cars = set.cars;
  // Which worker checked each car, for whoever inspects the page.
  const shares = [];
  let checked = 0;
  progress(0, cars.length);
  await PackWorkers.each("check", mine, cars.map(function (car, c) { return c; }), async function (done, worker) {
    for (const one of done) {
      if (generation !== mine) throw stale();
      await callJson("kestrune_pack_put_row", [one.record]);
      shares[one.car] = worker;
    }
    checked += done.length;
    progress(checked, cars.length);
  });
  if (generation !== mine) throw stale();
  const table = await callJson("kestrune_pack_table", []);
  const notes = set.notes;
  if (table.numbers) notes.unshift(table.numbers);

  // A car's file as the single-car view takes it: its bytes, or the line
  // that says why there are none.
  async function part(fileName, where) {
    if (!where) {
      return { name: fileName, refusal: fileName + (set.fromArchive ? ": not in the archive" : ": not among the files given") };
    }
    const refusal = await CheckerModule.sizeRefusal({ name: fileName, size: where.size });
    return { name: fileName, refusal: refusal,
             bytes: refusal ? null : await steps.bytesOf(steps.partBlob(given, where), steps.partName(given, where)) };
  }

  // This pack mended: every car of `rows` with light nodes gets each fix
  // that needs no choice (`progress` hears how far it is). → { table: the
  // rows again, each with what the mend made of its car; mended, waiting:
  // how many cars were mended, and how many wait for a choice; downloads:
  // [{ name, blob }] the archives and loose files mended, under their own
  // names; problems: [lines] archives that could not be written, whose cars
  // are then not mended }. The module plans what goes where; the page reads
  // and writes. The vehicle list is never changed: the cars keep their names.
  async function mend(rows, picks, progress) {
    // Called right before each step of the module's, with no wait between.
    const still = function () {
      if (generation !== mine) throw new Error("another pack was given while this one was mended");
    };
    let waiting = 0, done = 0;
    // The cars that light once mended, by index.
    const lighting = new Set();
    const picked = {};
    const withNodes = rows.filter(function (row) {
      const lines = picks(row.car);
      if (lines) picked[row.car] = lines;
      return row.hasLightNodes || lines;
    }).map(function (row) { return row.car; });
    progress(0, withNodes.length);
    try {
      await PackWorkers.each("mend", mine, withNodes, async function (answers) {
        for (const one of answers) {
          still();
          const said = await callJson("kestrune_pack_put_mend", [one.record]);
          if (said.mended) lighting.add(one.car);
          if (said.waiting) ++waiting;
        }
        done += answers.length;
        progress(done, withNodes.length);
      }, picked);
    } catch (failure) {
      still();
      throw failure;
    }
    const downloads = [], problems = [];
    still();
    for (const i of (await callJson("kestrune_pack_mended_archives", [])).archives) {
      try {
        downloads.push({ name: files[i].name, blob: await rewrite(i, files[i], still) });
      } catch (failure) {
        still();
        const line = files[i].name + ": the mended files cannot be written into it: " + steps.failureText(failure);
        problems.push(line);
        (await callJson("kestrune_pack_unwritten", [i, line])).cars.forEach(function (c) { lighting.delete(c); });
      }
    }
    still();
    for (const loose of (await callJson("kestrune_pack_mended_loose", [])).files) {
      const mended = await CheckerModule.blob([
        { pointer: "kestrune_pack_mended_file", size: "kestrune_pack_mended_file_size", index: loose.index }]);
      still();
      downloads.push({ name: files[loose.file].name, blob: mended });
    }
    still();
    return { table: await callJson("kestrune_pack_table", []), mended: lighting.size, waiting: waiting, downloads: downloads,
             problems: problems };
  }

  // The car `car` (of `cars`) opened in the worker that checked it, whose
  // module kept its verdict: kestrune_check's `args` and `bytes` as
  // PackWorkers.carCall takes them. → carCall's answer, or null where that
  // worker cannot open it (PackWorkers.openCall), or another pack was given.
  async function open(car, args, bytes, renewPast) {
    const c = cars.indexOf(car);
    if (generation !== mine || c < 0 || shares[c] === undefined) return null;
    return PackWorkers.openCall(shares[c], mine, [c].concat(args), bytes, renewPast);
  }

  return { table: table, notes: notes, cars: cars, files: files, workers: PackWorkers.count(), shares: shares,
           mend: mend, part: part, open: open };
}

export const PackCheck = { check: check };
