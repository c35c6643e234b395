// The operating-system seam for the Linux check build. The host image is
// mapped at its preferred base by the test host; key states come from the
// stand-in keyboard that the test host drives.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "host/os.hpp"
#include "host/linux/keyboard.h"

namespace os {

namespace {
constexpr std::uintptr_t kHostPreferredBase = 0x400000;
constexpr std::uint32_t kExecuteReadWrite = 0x40;
}  // namespace

std::uintptr_t MainModuleBase() { return kHostPreferredBase; }

bool MakeWritable(void* address, std::size_t size, std::uint32_t& oldProtection) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(address) + size;
  if (mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
  // Nothing is handed back on this build (RestoreProtection does nothing): what
  // is made writable here stays execute-read-write. The test host maps its image
  // so anyway; a thunk page, mapped execute-read, stays so once first written.
  oldProtection = kExecuteReadWrite;
  return true;
}

void RestoreProtection(void*, std::size_t, std::uint32_t) {}

// x86 keeps instruction fetches coherent with stores; there is nothing to tell.
void FlushCode(const void*, std::size_t) {}

void* AllocateCodePage(std::size_t size) {
  void* page = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page == MAP_FAILED ? nullptr : page;
}

void FreeCodePage(void* page, std::size_t size) { munmap(page, size); }

std::string OwnModuleFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnModuleFileName), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string name(info.dli_fname);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::string NativePath(const std::string& systemName) {
  std::string name(systemName);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// The shared C++ runtime belongs to the process, not to the plugin.
void ReleaseRuntimeReserves() noexcept {}

std::int16_t KeyState(int virtualKey) { return KestruneKeyState(virtualKey); }

}  // namespace os
