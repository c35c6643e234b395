// The plugin's heap calls on Linux: the plugin module's relocations of the
// allocator (the C library's and operator new/delete) are pointed at counting
// versions once dlopen has bound them. dlopen runs the plugin's start-up before
// it returns, so start-up goes uncounted here; the rest is seen.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "plugin_heap_watch.hpp"

namespace testhost {

namespace {

void* PluginNew(std::size_t size) {
  if (RefusePluginAllocation()) throw std::bad_alloc();
  return CountPluginAllocation(::operator new(size));
}
void* PluginNewNothrow(std::size_t size, const std::nothrow_t&) noexcept {
  return RefusePluginAllocation() ? nullptr : CountPluginAllocation(::operator new(size, std::nothrow));
}
void PluginDelete(void* block) noexcept {
  CountPluginRelease(block);
  ::operator delete(block);
}
void PluginSizedDelete(void* block, std::size_t) noexcept { PluginDelete(block); }

struct Replacement {
  const char* name;
  void* function;
};
const Replacement kReplacements[] = {
    {"malloc", reinterpret_cast<void*>(&PluginMalloc)},
    {"calloc", reinterpret_cast<void*>(&PluginCalloc)},
    {"realloc", reinterpret_cast<void*>(&PluginRealloc)},
    {"free", reinterpret_cast<void*>(&PluginFree)},
    {"_Znwj", reinterpret_cast<void*>(&PluginNew)},           // new
    {"_Znaj", reinterpret_cast<void*>(&PluginNew)},           // new[]
    {"_ZnwjRKSt9nothrow_t", reinterpret_cast<void*>(&PluginNewNothrow)},
    {"_ZnajRKSt9nothrow_t", reinterpret_cast<void*>(&PluginNewNothrow)},
    {"_ZdlPv", reinterpret_cast<void*>(&PluginDelete)},       // delete
    {"_ZdaPv", reinterpret_cast<void*>(&PluginDelete)},       // delete[]
    {"_ZdlPvj", reinterpret_cast<void*>(&PluginSizedDelete)}, // sized delete
    {"_ZdaPvj", reinterpret_cast<void*>(&PluginSizedDelete)},
};

void Write(std::uintptr_t address, void* value) {
  const std::uintptr_t page = address & ~static_cast<std::uintptr_t>(getpagesize() - 1);
  // The slot may lie in the read-only part that the loader sealed after binding.
  mprotect(reinterpret_cast<void*>(page), static_cast<std::size_t>(getpagesize()) * 2, PROT_READ | PROT_WRITE);
  *reinterpret_cast<void**>(address) = value;
}

void RedirectRelocations(const link_map* module, std::uintptr_t table, std::size_t bytes, const Elf32_Sym* symbols,
                         const char* names) {
  const auto* relocation = reinterpret_cast<const Elf32_Rel*>(table);
  for (std::size_t i = 0; i < bytes / sizeof(Elf32_Rel); ++i, ++relocation) {
    const unsigned type = ELF32_R_TYPE(relocation->r_info);
    if (type != R_386_JMP_SLOT && type != R_386_GLOB_DAT) continue;
    const char* name = names + symbols[ELF32_R_SYM(relocation->r_info)].st_name;
    for (const Replacement& replacement : kReplacements) {
      if (std::strcmp(name, replacement.name) == 0) Write(module->l_addr + relocation->r_offset, replacement.function);
    }
  }
}

}  // namespace

void WatchPluginLoad(const std::string&) {}

void PluginLoaded(void* handle) {
  link_map* module = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0 || module == nullptr) return;
  std::uintptr_t plt = 0, rel = 0;
  std::size_t pltBytes = 0, relBytes = 0;
  const Elf32_Sym* symbols = nullptr;
  const char* names = nullptr;
  for (const Elf32_Dyn* entry = module->l_ld; entry->d_tag != DT_NULL; ++entry) {
    // The loader has already turned these addresses into run-time ones.
    switch (entry->d_tag) {
      case DT_JMPREL: plt = entry->d_un.d_ptr; break;
      case DT_PLTRELSZ: pltBytes = entry->d_un.d_val; break;
      case DT_REL: rel = entry->d_un.d_ptr; break;
      case DT_RELSZ: relBytes = entry->d_un.d_val; break;
      case DT_SYMTAB: symbols = reinterpret_cast<const Elf32_Sym*>(entry->d_un.d_ptr); break;
      case DT_STRTAB: names = reinterpret_cast<const char*>(entry->d_un.d_ptr); break;
      default: break;
    }
  }
  if (symbols == nullptr || names == nullptr) return;
  if (plt != 0) RedirectRelocations(module, plt, pltBytes, symbols, names);
  if (rel != 0) RedirectRelocations(module, rel, relBytes, symbols, names);
}

}  // namespace testhost
