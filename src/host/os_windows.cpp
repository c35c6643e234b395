// The operating-system seam on Windows.
#include <windows.h>

#include <cstdlib>
#include <exception>

#include "host/os.hpp"

// The static C++ runtime's own release of its lasting blocks.
namespace __gnu_cxx {
void __freeres() noexcept;
}

// The runtime's default terminate handler prints the exception's type, and
// brings a name demangler and a printf, a fifth of the module, along. No
// exception can reach terminate here (every entry from the host catches all),
// and nobody would read the text inside a game, so a plain abort serves.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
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

bool ReadFileStart(const std::string& systemName, std::size_t limit, std::string& bytes, std::uint64_t& fileSize) {
  bytes.clear();
  fileSize = 0;
  HANDLE file = CreateFileA(systemName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool read = GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0;
  if (read) {
    fileSize = static_cast<std::uint64_t>(size.QuadPart);
    try {
      bytes.resize(fileSize < limit ? static_cast<std::size_t>(fileSize) : limit);
    } catch (...) {
      CloseHandle(file);
      throw;
    }
    std::size_t have = 0;
    while (read && have < bytes.size()) {
      DWORD got = 0;
      read = ReadFile(file, &bytes[have], static_cast<DWORD>(bytes.size() - have), &got, nullptr) != 0;
      if (got == 0) break;  // the file shrank while it was read
      have += got;
    }
    bytes.resize(have);
  }
  CloseHandle(file);
  if (!read) bytes.clear();
  return read;
}

FileHandle CreateOutputFile(const char* name) {
  HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

FileHandle AppendOutputFile(const char* name) {
  HANDLE file = CreateFileA(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

bool WriteBytes(FileHandle file, const char* bytes, std::size_t size) {
  DWORD written = 0;
  return WriteFile(reinterpret_cast<HANDLE>(file), bytes, static_cast<DWORD>(size), &written, nullptr) != 0 &&
         written == size;
}

void CloseFile(FileHandle file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

const char* const kTextLineEnd = "\r\n";

void ReleaseRuntimeReserves() noexcept { __gnu_cxx::__freeres(); }

std::int16_t KeyState(int virtualKey) { return static_cast<std::int16_t>(GetKeyState(virtualKey)); }

}  // namespace os
