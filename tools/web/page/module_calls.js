// Calls of one instance of the WebAssembly build of the tools' own code
// (tools/web/checker.cpp, mend_exports.cpp and pack_exports.cpp), made from
// `compiled` (a promise of the compiled module): its arguments into the
// module's memory, its text answer or bytes out. The page has one instance;
// each of the pack check's workers has its own (pack_worker.js).
import { kestruneSystemImports } from "./system_calls.js";

export function kestruneModuleCalls(compiled) {
const encoder = new TextEncoder(), decoder = new TextDecoder();
let instance = null;

// One instance at a time, made once for every caller that asks meanwhile.
let instancing = null;
function ready() {
  if (!instancing) {
    instancing = compiled.then(function (module) {
      return WebAssembly.instantiate(module, kestruneSystemImports(module, function () { return instance.exports.memory; }));
    }).then(function (made) {
        instance = made;
        if (instance.exports._initialize) instance.exports._initialize();
        return instance.exports;
      });
  }
  return instancing;
}

function textAt(e, at) {
  const memory = new Uint8Array(e.memory.buffer);
  let end = at;
  while (memory[end] !== 0) ++end;
  return decoder.decode(memory.subarray(at, end));
}

function allocated(e, size) {
  const at = e.malloc(Math.max(size, 1));
  if (!at) throw new Error("not enough memory for the files");
  return at;
}

// A blob's bytes read straight into the module's memory, for a later call
// to take (as it takes a Uint8Array) and free. They come through small
// buffers that later reads reuse, so that reading many cars leaves no
// garbage behind for the collector: a worker reads a hundred megabytes of
// cars, and would otherwise hold tens of them until a collection came.
// Reads that overlap each take a buffer of their own. A browser whose
// blobs give no such reads has the blob read whole and copied. A read that
// fails frees its block and throws.
const spare = [];
function byteReader(blob) {
  try {
    return blob.stream().getReader({ mode: "byob" });
  } catch (failure) {
    return null;
  }
}
async function stored(blob) {
  const e = await ready(), made = instance;
  const size = blob.size, at = allocated(e, size);
  let buffer = spare.pop() || new ArrayBuffer(1 << 19), filled = 0;
  // Called after every wait: the bytes go where the block still is.
  const put = function (bytes) {
    if (instance !== made) throw new Error("the module was begun anew during the read");
    if (filled + bytes.length > size) throw new Error("the file changed since it was given");
    new Uint8Array(e.memory.buffer, at + filled, bytes.length).set(bytes);
    filled += bytes.length;
  };
  try {
    const reader = byteReader(blob);
    if (!reader) put(new Uint8Array(await blob.arrayBuffer()));
    while (reader && filled < size) {
      const { value, done } = await reader.read(new Uint8Array(buffer, 0, Math.min(buffer.byteLength, size - filled)));
      if (done) break;
      buffer = value.buffer;
      put(value);
    }
    if (reader) reader.releaseLock();
    if (filled !== size) throw new Error("the file changed since it was given");
    return { storedAt: at, size: size, instance: made };
  } catch (failure) {
    if (instance === made) e.free(at);
    throw failure;
  } finally {
    if (buffer.byteLength) spare.push(buffer);
  }
}

// A block `stored` gave that no call will take.
function release(block) {
  if (block && block.storedAt !== undefined && block.instance === instance) {
    instance.exports.free(block.storedAt);
  }
}

// One call of an export that answers in text: a string argument goes in
// NUL-terminated, null as a null pointer, a Uint8Array or what `stored`
// gave as its pointer and its length ({ bytes: null } as 0, 0), a number as
// it is.
async function call(name, args) {
  const e = await ready();
  const blocks = [];
  const put = function (bytes) {
    const at = allocated(e, bytes.length);
    new Uint8Array(e.memory.buffer, at, bytes.length).set(bytes);
    blocks.push(at);
    return at;
  };
  const flat = [];
  try {
    args.forEach(function (a) {
      if (a && a.storedAt !== undefined) {
        if (a.instance !== instance) throw new Error("the module was begun anew since the file was read");
        blocks.push(a.storedAt);
        flat.push(a.storedAt, a.size);
      } else if (a instanceof Uint8Array) flat.push(put(a), a.length);
      else if (a && a.bytes === null) flat.push(0, 0);
      else if (typeof a === "string") flat.push(put(encoder.encode(a + "\0")));
      else flat.push(a === null ? 0 : a);
    });
  } catch (failure) {
    blocks.forEach(function (at) { e.free(at); });
    throw failure;
  }
  try {
    return textAt(e, e[name].apply(null, flat));
  } catch (failure) {
    // A module that stopped midway is not to be trusted with the next file.
    instance = null;
    instancing = null;
    throw failure;
  } finally {
    if (instance) blocks.forEach(function (at) { e.free(at); });
  }
}

// A call whose JSON answer names its errors: they are thrown.
async function callJson(name, args) {
  const answer = JSON.parse(await call(name, args));
  if (answer.errors && answer.errors.length) throw new Error(answer.errors.join("\n"));
  return answer;
}

// A byte buffer the module keeps, found by two exports taking `index`: one
// gives where it starts, the other its size. Copied out, since the module's
// next call may replace it or move its memory.
async function bytes(pointerExport, sizeExport, index) {
  const e = await ready();
  const size = e[sizeExport](index), at = e[pointerExport](index);
  return size && at ? new Uint8Array(e.memory.buffer, at, size).slice() : new Uint8Array(0);
}

// A Blob of `parts` in order, each a Blob as it is or a buffer the module
// keeps ({ pointer, size, index }: the two exports that find it, as for
// `bytes`), copied straight from the module's memory into the Blob: no copy
// is left behind for the collector (a mended pack's new files would
// otherwise be held twice until a collection came). Those exports only
// look, so the memory stays where it is while the parts are gathered.
async function blob(parts) {
  const e = await ready();
  return new Blob(parts.map(function (part) {
    if (part instanceof Blob) return part;
    const size = e[part.size](part.index), at = e[part.pointer](part.index);
    return size && at ? new Uint8Array(e.memory.buffer, at, size) : new Uint8Array(0);
  }), { type: "application/octet-stream" });
}

// The line that refuses a model file or dictionary of this size unread, or "".
function sizeRefusal(file) { return call("kestrune_size_refusal", [file.size, file.name]); }

// What a file is, by its ending, as the pack check tells the kinds apart.
async function kindOf(name) { return (await callJson("kestrune_pack_kind", [name])).kind; }

// A module's memory only grows: after a large car it would keep what that
// car took for as long as the page lives. Past `limit` bytes the instance is
// let go, for the collector, and the next call makes a new one. Only between
// cars: what a caller keeps of the old one (a block `stored` gave) it no
// longer takes.
function renewPast(limit) {
  if (instance && instance.exports.memory.buffer.byteLength > limit) {
    instance = null;
    instancing = null;
  }
}

return { ready: ready, stored: stored, release: release, call: call, callJson: callJson, bytes: bytes, blob: blob, sizeRefusal: sizeRefusal, kindOf: kindOf,
         renewPast: renewPast };
}
