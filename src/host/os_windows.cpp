// The operating-system seam on Windows.
#include <windows.h>

#include "host/os.hpp"

// The static C++ runtime's own release of its lasting blocks.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace os {

std::uintptr_t MainModuleBase() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)); }

bool MakeWritable(void* address, std::size_t size, std::uint32_t& oldProtection) {
  DWORD old = 0;
  if (!VirtualProtect(address, size, PAGE_EXECUTE_READWRITE, &old)) return false;
  oldProtection = old;
  return true;
}

void RestoreProtection(void* address, std::size_t size, std::uint32_t oldProtection) {
  DWORD ignored = 0;
  VirtualProtect(address, size, oldProtection, &ignored);
}

void FlushCode(const void* address, std::size_t size) { FlushInstructionCache(GetCurrentProcess(), address, size); }

void* AllocateCodePage(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READ);
}

void FreeCodePage(void* page, std::size_t) { VirtualFree(page, 0, MEM_RELEASE); }

std::string OwnModuleFileName() {
  HMODULE self = nullptr;
  // From an address inside this module, without touching its reference count.
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(&OwnModuleFileName), &self)) return {};
  char buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(self, buffer, MAX_PATH);
  if (length == 0) return {};
  return std::string(buffer);
}

std::string NativePath(const std::string& systemName) { return systemName; }

void ReleaseRuntimeReserves() noexcept { __gnu_cxx::__freeres(); }

std::int16_t KeyState(int virtualKey) { return static_cast<std::int16_t>(GetKeyState(virtualKey)); }

}  // namespace os
