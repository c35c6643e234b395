// Runs every drive of the equivalence set in the light core built to
// WebAssembly (kestrune_equivalence.wasm), writes "<case>.frames" into a
// folder, and with --against compares them file by file with the frames of
// Kestrune.asi itself (kestrune_equivalence_drive). Exits non-zero on any
// difference, naming the first differing frame of each case.
//   node compare.mjs --wasm FILE --ini package/Kestrune.ini --out DIR [--against DIR]
import { readFileSync, writeFileSync, mkdirSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { kestruneSystemImports as systemImports } from '../web/page/system_calls.js';

function options(argv) {
  const known = new Set(['--wasm', '--ini', '--out', '--against']);
  const out = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!known.has(argv[i]) || i + 1 >= argv.length) {
      throw new Error(`usage: compare.mjs --wasm FILE --ini FILE --out DIR [--against DIR] (at "${argv[i]}")`);
    }
    out[argv[i].slice(2)] = argv[i + 1];
  }
  for (const needed of ['wasm', 'ini', 'out']) {
    if (!out[needed]) throw new Error(`compare.mjs: --${needed} is missing`);
  }
  return out;
}

// The module reads no files or environment; anything it would print goes to stderr.
// The checker page's own stand-ins for the system calls a module imports, so
// that this module runs exactly as the page runs its own.
const toStderr = (fd, bytes) => process.stderr.write(bytes);

function coreFrames(wasmFile, iniText) {
  const module = new WebAssembly.Module(readFileSync(wasmFile));
  let instance;
  const memory = () => instance.exports.memory;
  instance = new WebAssembly.Instance(module, systemImports(module, memory, toStderr));
  const core = instance.exports;
  core._initialize?.();
  const text = (pointer, size) => Buffer.from(memory().buffer, pointer, size).toString('latin1');
  const cString = (pointer) => {
    const bytes = new Uint8Array(memory().buffer, pointer);
    return text(pointer, bytes.indexOf(0));
  };
  const result = () => text(core.kestrune_equivalence_result(), core.kestrune_equivalence_result_size());

  const ini = Buffer.from(iniText, 'latin1');
  const input = core.malloc(ini.length + 1);
  new Uint8Array(memory().buffer, input, ini.length).set(ini);
  const count = core.kestrune_equivalence_cases(input, ini.length);
  core.free(input);
  if (count < 0) throw new Error(`the cases cannot be made: ${result()}`);
  const frames = new Map();
  for (let i = 0; i < count; ++i) {
    const name = cString(core.kestrune_equivalence_case_name(i));
    if (!core.kestrune_equivalence_run(i)) throw new Error(`${name}: ${result()}`);
    frames.set(name, result());
  }
  return frames;
}

// The first line that differs: a frame ("frame N at M ms") or the events.
function firstDifference(core, plugin) {
  const a = core.split('\n');
  const b = plugin.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) {
      const what = (line) => (line ? `"${line}"` : '(nothing)');
      const line = b[i] || a[i];
      const where = line.startsWith('event ') ? `line ${i + 1}` : `frame ${i} at ${line.split(' ')[0]} ms`;
      return `${where}: core ${what(a[i])}, plugin ${what(b[i])}`;
    }
  }
  return null;
}

const frameCount = (text) => text.split('\n').filter((line) => line !== '' && !line.startsWith('event ')).length;

function main() {
  const opts = options(process.argv.slice(2));
  const frames = coreFrames(opts.wasm, readFileSync(opts.ini, 'latin1'));
  mkdirSync(opts.out, { recursive: true });
  for (const [name, text] of frames) writeFileSync(join(opts.out, `${name}.frames`), text, 'latin1');
  console.log(`${frames.size} drives of the WebAssembly core written to ${opts.out}`);
  if (!opts.against) return 0;

  let failed = 0;
  let compared = 0;
  let framesCompared = 0;
  const pluginNames = readdirSync(opts.against).filter((f) => f.endsWith('.frames')).map((f) => f.slice(0, -7));
  for (const name of pluginNames) {
    if (!frames.has(name)) {
      console.log(`${name}: the plugin drove it, the core has no such case`);
      ++failed;
    }
  }
  for (const [name, text] of frames) {
    const pluginFile = join(opts.against, `${name}.frames`);
    if (!existsSync(pluginFile)) {
      console.log(`${name}: no frames of the plugin`);
      ++failed;
      continue;
    }
    const plugin = readFileSync(pluginFile, 'latin1');
    ++compared;
    if (frameCount(plugin) === 0) {
      console.log(`${name}: the plugin's drive has no frames`);
      ++failed;
      continue;
    }
    const difference = firstDifference(text, plugin);
    if (difference) {
      console.log(`${name}: differs at ${difference}`);
      ++failed;
    } else {
      framesCompared += frameCount(plugin);
    }
  }
  console.log(`${compared} cases compared, ${framesCompared} frames alike` +
              (failed ? `; ${failed} cases differ` : ': the WebAssembly core lights what Kestrune.asi lights'));
  return failed ? 1 : 0;
}

try {
  process.exitCode = main();
} catch (e) {
  console.error(e.message);
  process.exitCode = 1;
}
