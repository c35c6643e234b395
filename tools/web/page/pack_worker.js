// A pack check's worker (pack_workers.js makes them), the entry of a bundle
// of its own: a module instance of its own, set up by the pack's steps over
// the same files as the page's, that checks or mends the cars it is handed
// (or, as the single car's worker, makes the one call it is asked for),
// reading their slices itself, and answers with each row's or mend's record
// for the page's own instance to keep. Jobs run one after
// another, in the order they came, but a job's reads begin as it arrives, so
// that they overlap the job before.
import { kestruneModuleCalls } from "./module_calls.js";
import { changedOnDisk, kestrunePackSteps } from "./pack_steps.js";

const scope = self;
let calls = null, steps = null, given = null, cars = [], generation = -1, queue = Promise.resolve();

function readAll(job) {
  return job.cars.map(function (c) { return steps.readCar(given, cars[c]); });
}

// One car checked or mended: its record, and what the module said.
async function doCar(kind, c, reading, picks) {
  const parts = await reading;
  const said = await calls.callJson(kind === "check" ? "kestrune_pack_check" : "kestrune_pack_mend_record",
                                    kind === "check" ? [c, parts[0], parts[1]] : [c, parts[0], parts[1], picks]);
  return { car: c, said: said, record: await calls.bytes("kestrune_pack_record", "kestrune_pack_record_size", 0) };
}

async function run(job, reads) {
  if (job.kind === "call") {
    // The single car's worker: one export called, its answer and buffers of
    // the module's; a pack's worker the same, for a car of its pack, which
    // another pack set up since makes stale.
    if (job.generation !== undefined && job.generation !== generation) return { stale: true };
    if (job.renewPast) calls.renewPast(job.renewPast);
    const text = await calls.call(job.name, job.args);
    const bytes = [];
    for (const [pointer, size, index] of job.bytes) bytes.push(await calls.bytes(pointer, size, index));
    return { text: text, bytes: bytes, memory: (await calls.ready()).memory.buffer.byteLength };
  }
  if (job.kind === "module") {
    calls = kestruneModuleCalls(Promise.resolve(job.module));
    steps = kestrunePackSteps(calls);
    await calls.ready();
    return {};
  }
  if (job.kind === "setUp") {
    generation = -1;
    const set = await steps.setUp(job.given, job.settings);
    given = job.given;
    cars = set.cars;
    generation = job.generation;
    return { cars: cars.length };
  }
  if (reads === null) return { stale: true };
  const done = [];
  for (let k = 0; k < job.cars.length; ++k) done.push(await doCar(job.kind, job.cars[k], reads[k], job.picks[k]));
  return { done: done };
}

scope.onmessage = function (event) {
  const job = event.data;
  // A car's job of a pack set up before the latest is stale: its car
  // indices mean other cars now.
  const current = job.generation === undefined || job.generation === generation;
  const reads = job.cars && current ? readAll(job) : null;
  if (reads) reads.forEach(function (read) { read.catch(function () {}); });
  queue = queue.then(function () { return run(job, reads); }).then(function (answer) {
    answer.id = job.id;
    scope.postMessage(answer, (answer.done || []).map(function (d) { return d.record.buffer; })
      .concat((answer.bytes || []).map(function (b) { return b.buffer; })));
  }, function (failure) {
    scope.postMessage({ id: job.id, failure: changedOnDisk(steps ? steps.failureText(failure) : String(failure)) });
  });
};
