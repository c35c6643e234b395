// The plugin's heap calls on Windows: the plugin module's import-table entries
// of the C runtime's allocator are pointed at counting versions here. The
// loader tells of the new module (a DLL notification) after it has bound its
// imports and before its start-up runs, so start-up is counted too.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "plugin_heap_watch.hpp"

namespace testhost {

namespace {

char* PluginStrdup(const char* text) {
  return RefusePluginAllocation() ? nullptr : static_cast<char*>(CountPluginAllocation(_strdup(text)));
}

struct Replacement {
  const char* name;
  void* function;
};
const Replacement kReplacements[] = {
    {"malloc", reinterpret_cast<void*>(&PluginMalloc)},   {"calloc", reinterpret_cast<void*>(&PluginCalloc)},
    {"realloc", reinterpret_cast<void*>(&PluginRealloc)}, {"free", reinterpret_cast<void*>(&PluginFree)},
    {"_strdup", reinterpret_cast<void*>(&PluginStrdup)},
};

bool SameName(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// Points the module's imports of the C runtime's allocator at the counting versions.
void RedirectAllocatorImports(void* module) {
  auto* base = static_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name != 0;
       ++library) {
    if (!SameName(reinterpret_cast<const char*>(base + library->Name), "msvcrt.dll")) continue;
    const DWORD names = library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + names);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + library->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL32(name->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      for (const Replacement& replacement : kReplacements) {
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), replacement.name) != 0) continue;
        DWORD old = 0;
        VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
        slot->u1.Function = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(replacement.function));
        VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
      }
    }
  }
}

// --- The loader's notification of new modules ---

struct UnicodeText {
  USHORT length;  // bytes
  USHORT capacity;
  const wchar_t* text;
};
struct LoadedModule {
  ULONG flags;
  const UnicodeText* fullName;
  const UnicodeText* baseName;
  void* base;
  ULONG size;
};
constexpr ULONG kModuleLoaded = 1;
using Notification = void(NTAPI*)(ULONG reason, const LoadedModule* module, void* context);
using RegisterNotification = LONG(NTAPI*)(ULONG flags, Notification notification, void* context, void** cookie);

std::wstring awaitedName;  // base name of the plugin file being loaded
void* watchedModule = nullptr;

void NTAPI OnModuleLoaded(ULONG reason, const LoadedModule* module, void*) {
  if (reason != kModuleLoaded || awaitedName.empty() || module->baseName == nullptr) return;
  const std::wstring name(module->baseName->text, module->baseName->length / sizeof(wchar_t));
  if (lstrcmpiW(name.c_str(), awaitedName.c_str()) != 0) return;
  RedirectAllocatorImports(module->base);
  watchedModule = module->base;
}

bool NotificationsRegistered() {
  static const bool registered = [] {
    const auto registerNotification = reinterpret_cast<RegisterNotification>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrRegisterDllNotification")));
    void* cookie = nullptr;
    return registerNotification != nullptr && registerNotification(0, &OnModuleLoaded, nullptr, &cookie) == 0;
  }();
  return registered;
}

}  // namespace

void WatchPluginLoad(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  awaitedName.assign(base.begin(), base.end());
  watchedModule = nullptr;
  NotificationsRegistered();
}

void PluginLoaded(void* module) {
  awaitedName.clear();
  // Without the loader's notification the start-up goes uncounted, the rest not.
  if (module != nullptr && watchedModule != module) RedirectAllocatorImports(module);
  watchedModule = module;
}

}  // namespace testhost
