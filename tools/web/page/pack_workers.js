// The pack check's workers: each a module instance of its own, set up by the
// pack's steps over the same files, that checks or mends the cars it is
// handed, reading their slices itself, and answers with each row's or
// mend's record for the page's own instance to keep. The page's own thread
// only hands out the cars and keeps the records, so it never waits long.
import { CheckerModule } from "./checker_module.js";
import { unpacked } from "./packed.js";

const kMost = 4;   // workers at most, whatever the browser reports
// Cars per job, and jobs each worker holds. A worker's reads move only
// while it is not checking, so it holds a few jobs: the cars after the one
// it checks are read meanwhile (four, against two, take a tenth off a
// 250-car pack). One car a job keeps the reads' memory low and the page's
// own thread taking one record at a time.
const kBatch = 1;
const kHeld = 4;
let workers = null, making = null, nextId = 0;
// The workers' bundle, put here gzipped and packed as text (packed.js) when the page is made (make_page.py).
const kWorkerScript = "@PACK_WORKER_SCRIPT@";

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

// The workers, made once at the first pack: their script is their own bundle
// (pack_worker.js), carried in the page as text, their module the page's own
// compiled one.
function pool() {
  if (!making) making = make().catch(function (failure) { making = null; throw failure; });
  return making;
}
let scriptUrl = null;
function script() {
  if (!scriptUrl) {
    scriptUrl = unpacked(kWorkerScript)
      .then(function (text) { return URL.createObjectURL(new Blob([text], { type: "text/javascript" })); });
  }
  return scriptUrl;
}
async function worker() {
  const one = { worker: new Worker(await script()), waiting: new Map() };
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
  return one;
}
async function make() {
  const module = await CheckerModule.compiled;
  const made = [];
  for (let n = wanted(); n > 0; --n) made.push(await worker());
  await Promise.all(made.map(function (one) { return ask(one, { kind: "module", module: module }); }));
  workers = made;
  return workers;
}

// The single car's worker, apart from the pack's: the one check of a car
// (its verdict, its drive, its drawing) runs there, so that a large car
// holds the page's own thread for none of it.
let carWorker = null;
function carPool() {
  if (!carWorker) {
    carWorker = CheckerModule.compiled.then(async function (module) {
      const one = await worker();
      await ask(one, { kind: "module", module: module });
      return one;
    }).catch(function (failure) { carWorker = null; throw failure; });
  }
  return carWorker;
}

// The module's export `name` called in the car's worker with `args` (as
// module_calls.js's call takes them); its text answer, the buffers `bytes`
// finds ([pointer export, size export, index] each), copied out, and the
// size of the worker's module memory after it. A worker whose module grew
// past `renewPast` bytes begins it anew first. The calls run one after
// another, so a buffer comes from its own call.
// kestrune_check runs in the car's own worker; every other call goes to the
// worker whose module holds the car shown, which may be a pack's (openCall).
let holder = null;
async function carCall(name, args, bytes, renewPast) {
  const checks = name === "kestrune_check";
  const mine = checks || !holder ? carPool() : holder;
  if (checks) holder = mine;
  const one = await mine;
  const answer = await ask(one, { kind: "call", name: name, args: args, bytes: bytes || [], renewPast: renewPast || 0 });
  return { text: answer.text, bytes: answer.bytes, memory: answer.memory };
}

// A pack's car opened by kestrune_pack_open (`args` as it takes them) in the
// pack's worker at `place`, whose module checked it and kept its verdict;
// the car's later calls then go there. → as carCall's answer, or null when
// that worker cannot open it: a pack set up since (`generation` is the
// pack's), or its module grown past `renewPast` bytes, which only the car's
// own worker begins anew (a pack's would lose its pack).
// The answer's `counts` are what the opening read and judged (kestrune_counts).
async function openCall(place, generation, args, bytes, renewPast) {
  const one = (await pool())[place];
  if (!one || (renewPast && one.memory > renewPast)) return null;
  const counts = function () { return ask(one, { kind: "call", name: "kestrune_counts", args: [], bytes: [] }); };
  const before = JSON.parse((await counts()).text);
  const answer = await ask(one, { kind: "call", generation: generation, name: "kestrune_pack_open", args: args,
                                  bytes: bytes || [], renewPast: 0 });
  if (answer.stale) return null;
  one.memory = answer.memory;
  holder = Promise.resolve(one);
  const after = JSON.parse((await counts()).text);
  Object.keys(after).forEach(function (key) { after[key] -= before[key]; });
  return { text: answer.text, bytes: answer.bytes, memory: answer.memory, counts: after };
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
// answer, [{ car, said, record }], as it comes, and the worker's place;
// `picks` (by car, or none) are the model maker's picks its mend takes. A pack set up meanwhile makes the answer
// stale: this then throws an error marked `stale`. After a failure no
// further job is handed out.
async function each(kind, generation, cars, take, picks) {
  const all = await pool(), left = cars.slice();
  let failed = false;
  const loop = async function (one, place) {
    try {
      while (left.length && !failed) {
        const handed = left.splice(0, kBatch);
        const answer = await ask(one, { kind: kind, generation: generation, cars: handed,
                                        picks: handed.map(function (c) { return (picks && picks[c]) || null; }) });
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

export const PackWorkers = { setUp: setUp, each: each, count: count, carCall: carCall, openCall: openCall };
