// The few system calls a standalone WebAssembly module of ours imports,
// answered without a system: no arguments, no environment, a clock from the
// page or node, and whatever it prints handed to `write` (or dropped). Any
// other system call answers "not supported here"; any other import of the
// module's own is a call it never makes, and stops it. Shared by the checker
// page, its pack workers and node (tools/equivalence/compare.mjs).
export function kestruneSystemImports(module, memory, write) {
  const ENOSYS = 52;
  const view = function () { return new DataView(memory().buffer); };
  const none = function (count, size) { view().setUint32(count, 0, true); view().setUint32(size, 0, true); return 0; };
  const system = {
    proc_exit: function (code) { throw new Error("the module stopped (exit code " + code + ")"); },
    fd_write: function (fd, iovs, count, written) {
      const v = view();
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const base = v.getUint32(iovs + 8 * i, true), length = v.getUint32(iovs + 8 * i + 4, true);
        if (write) write(fd, new Uint8Array(memory().buffer, base, length));
        total += length;
      }
      v.setUint32(written, total, true);
      return 0;
    },
    environ_sizes_get: none,
    args_sizes_get: none,
    environ_get: function () { return 0; },
    args_get: function () { return 0; },
    clock_time_get: function (id, precision, out) {
      view().setBigUint64(out, BigInt(Math.round(performance.now() * 1e6)), true);
      return 0;
    },
  };
  const own = { emscripten_notify_memory_growth: function () {} };
  const imports = {};
  WebAssembly.Module.imports(module).forEach(function (i) {
    if (i.kind !== "function") throw new Error("the module imports a " + i.kind + " " + i.module + "." + i.name);
    imports[i.module] = imports[i.module] || {};
    imports[i.module][i.name] = i.module === "wasi_snapshot_preview1"
      ? system[i.name] || function () { return ENOSYS; }
      : own[i.name] || function () { throw new Error("the module called " + i.module + "." + i.name); };
  });
  return imports;
}
