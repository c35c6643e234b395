// The pack check's workers: each a module instance of its own, set up by the
// pack's steps over the same files, that checks or mends the cars it is
// handed, reading their slices itself, and answers with each row's or
// mend's record for the page's own instance to keep. The page's own thread
// only hands out the cars and keeps the records, so it never waits long.

// A worker's whole life, sent to it as text with the module's calls and the
// pack's steps: jobs run one after another, in the order they came, but a
// job's reads begin as it arrives, so that they overlap the job before.
function kestrunePackWorker(scope) {
"use strict";
let calls = null, steps = null, given = null, cars = [], generation = -1, queue = Promise.resolve();

function readAll(job) {
  return job.cars.map(function (c) { return steps.readCar(given, cars[c]); });
}

// One car checked or mended: its record, and what the module said.
async function doCar(kind, c, reading) {
  const parts = await reading;
  const said = await calls.callJson(kind === "check" ? "kestrune_pack_check" : "kestrune_pack_mend_record",
                                    [c, parts[0], parts[1]]);
  return { car: c, said: said, record: await calls.bytes("kestrune_pack_record", "kestrune_pack_record_size", 0) };
}

async function run(job, reads) {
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
  for (let k = 0; k < job.cars.length; ++k) done.push(await doCar(job.kind, job.cars[k], reads[k]));
  return { done: done };
}

// A browser refuses to read a file given that has changed on disk since, in
// words of its own ("network error"); the page says what happened.
function changedOnDisk(text) {
  const read = /^(.+?): (NotReadableError\b.*|network error|.*could not be read.*)$/i.exec(text);
  return read ? read[1] + ": changed on disk since it was given; give it again" : text;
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
    scope.postMessage(answer, (answer.done || []).map(function (d) { return d.record.buffer; }));
  }, function (failure) {
    scope.postMessage({ id: job.id, failure: changedOnDisk(steps ? steps.failureText(failure) : String(failure)) });
  });
};
}

const PackWorkers = (function () {
"use strict";
const kMost = 4;   // workers at most, whatever the browser reports
// Cars per job, and jobs each worker holds. A worker's reads move only
// while it is not checking, so it holds a few jobs: the cars after the one
// it checks are read meanwhile (four, against two, take a tenth off a
// 250-car pack). One car a job keeps the reads' memory low and the page's
// own thread taking one record at a time.
const kBatch = 1;
const kHeld = 4;
let workers = null, making = null, nextId = 0;

// One per core the browser reports, at most kMost; a page opened with
// "?workers=N" has N (the browser test compares counts).
function wanted() {
  const asked = Number(new URLSearchParams(location.search).get("workers"));
  if (Number.isInteger(asked) && asked >= 1) return Math.min(asked, 16);
  return Math.max(1, Math.min(kMost, navigator.hardwareConcurrency || 1));
}

function ask(worker, job) {
  job.id = ++nextId;
  return new Promise(function (resolve, reject) {
    worker.waiting.set(job.id, { resolve: resolve, reject: reject });
    worker.worker.postMessage(job);
  });
}

// The workers, made once at the first pack: their script is the text of the
// functions above it in the page, their module the page's own compiled one.
function pool() {
  if (!making) making = make().catch(function (failure) { making = null; throw failure; });
  return making;
}
async function make() {
  const source = [kestruneSystemImports, kestruneModuleCalls, kestrunePackSteps, kestrunePackWorker]
    .map(String).join("\n") + "\nkestrunePackWorker(self);\n";
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  const module = await CheckerModule.compiled;
  const made = [];
  for (let n = wanted(); n > 0; --n) {
    const one = { worker: new Worker(url), waiting: new Map() };
    one.worker.onmessage = function (event) {
      const answer = event.data, waiting = one.waiting.get(answer.id);
      one.waiting.delete(answer.id);
      if (answer.failure !== undefined) waiting.reject(new Error(answer.failure));
      else waiting.resolve(answer);
    };
    one.worker.onerror = function (event) {
      event.preventDefault();
      one.waiting.forEach(function (waiting) { waiting.reject(new Error(event.message || "a worker stopped")); });
      one.waiting.clear();
    };
    made.push(one);
  }
  await Promise.all(made.map(function (one) { return ask(one, { kind: "module", module: module }); }));
  workers = made;
  return workers;
}

// Every worker's module begun anew with the pack of the files `given`
// (kestrunePackSteps' given), its pack `generation`.
async function setUp(generation, given, settings) {
  const all = await pool();
  await Promise.all(all.map(function (one) {
    return ask(one, { kind: "setUp", generation: generation, given: given, settings: settings });
  }));
}

// The cars of `cars` (their indices) checked or mended (`kind`), a few at a
// time by whichever worker is free; `take(done, worker)` hears each job's
// answer, [{ car, said, record }], as it comes, and the worker's place. A pack set up meanwhile makes the answer
// stale: this then throws an error marked `stale`. After a failure no
// further job is handed out.
async function each(kind, generation, cars, take) {
  const all = await pool(), left = cars.slice();
  let failed = false;
  const loop = async function (one, place) {
    try {
      while (left.length && !failed) {
        const answer = await ask(one, { kind: kind, generation: generation, cars: left.splice(0, kBatch) });
        if (answer.stale) throw Object.assign(new Error("another pack was given meanwhile"), { stale: true });
        if (!failed) await take(answer.done, place);
      }
    } catch (failure) {
      failed = true;
      throw failure;
    }
  };
  const loops = [];
  for (let k = 0; k < kHeld; ++k) all.forEach(function (one, place) { loops.push(loop(one, place)); });
  await Promise.all(loops);
}

function count() { return workers ? workers.length : wanted(); }

return { setUp: setUp, each: each, count: count };
})();
