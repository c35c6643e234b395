// The page's own instance of the module, inlined in the page: nothing is
// fetched. `compiled` is shared with the pack check's workers.
import { kestruneModuleCalls } from "./module_calls.js";
import { unpacked } from "./packed.js";

// Gzipped, then packed as text (packed.js): the page's largest part, a third of its size so.
const kWasm = "@WASM_PACKED@";
const compiled = unpacked(kWasm).then(function (bytes) { return WebAssembly.compile(bytes); });
export const CheckerModule = Object.assign({ compiled: compiled }, kestruneModuleCalls(compiled));
