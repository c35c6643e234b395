// The checker page's module loaded in node for the node tests, with the one
// call they make of its exports: texts and byte buffers copied in, the JSON
// answer parsed; and the compiled module, for instances of its own.
import { readFileSync } from 'node:fs';

export async function loadChecker(wasmPath) {
  const module = await WebAssembly.compile(readFileSync(wasmPath));
  const imports = {};
  for (const { module: from, name } of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    imports[from][name] = name === 'proc_exit' ? (code) => { throw new Error(`exit ${code}`); } : () => 52;
  }
  const e = (await WebAssembly.instantiate(module, imports)).exports;
  if (e._initialize) e._initialize();

  // null: a null pointer; a text: its bytes and a NUL; bytes: their pointer
  // and length; anything else as it is.
  function call(name, ...values) {
    const blocks = [];
    const put = (bytes) => {
      const at = e.malloc(Math.max(bytes.length, 1));
      new Uint8Array(e.memory.buffer, at, bytes.length).set(bytes);
      blocks.push(at);
      return at;
    };
    const args = [];
    for (const v of values) {
      if (v === null) args.push(0);
      else if (typeof v === 'string') args.push(put(new TextEncoder().encode(v + '\0')));
      else if (v instanceof Uint8Array) args.push(put(v), v.length);
      else args.push(v);
    }
    try {
      const at = e[name](...args);
      const bytes = new Uint8Array(e.memory.buffer, at);
      return JSON.parse(new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0))));
    } finally {
      blocks.forEach((b) => e.free(b));
    }
  }
  return { module, e, call };
}
