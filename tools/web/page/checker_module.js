// The page's own instance of the module, inlined in the page: nothing is
// fetched. `compiled` is shared with the pack check's workers.
import { kestruneModuleCalls } from "./module_calls.js";

// Gzipped, then base64: the page's largest part, a third of its size so.
const kWasm = "@WASM_BASE64@";
const gzipped = Uint8Array.from(atob(kWasm), function (c) { return c.charCodeAt(0); });
const compiled = new Response(new Blob([gzipped]).stream().pipeThrough(new DecompressionStream("gzip")))
  .arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
export const CheckerModule = Object.assign({ compiled: compiled }, kestruneModuleCalls(compiled));
