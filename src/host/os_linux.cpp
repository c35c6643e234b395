// The operating-system seam for the Linux check build. The host image is
// mapped at its preferred base by the test host; key states come from the
// stand-in keyboard that the test host drives.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

bool ReadFileStart(const std::string& systemName, std::size_t limit, std::string& bytes, std::uint64_t& fileSize) {
  bytes.clear();
  fileSize = 0;
  std::string name(systemName);
  std::replace(name.begin(), name.end(), '\\', '/');
  const int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat status {};
  bool read = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
  if (read) {
    fileSize = static_cast<std::uint64_t>(status.st_size);
    try {
      bytes.resize(fileSize < limit ? static_cast<std::size_t>(fileSize) : limit);
    } catch (...) {
      close(file);
      throw;
    }
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t got = ::read(file, &bytes[have], bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read = false;
      if (got <= 0) break;  // an error, or the file shrank while it was read
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
  }
  close(file);
  if (!read) bytes.clear();
  return read;
}

// The shared C++ runtime belongs to the process, not to the plugin.
void ReleaseRuntimeReserves() noexcept {}

FileHandle CreateOutputFile(const char* name) {
  const int file = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return file < 0 ? kNoFile : file;
}

FileHandle AppendOutputFile(const char* name) {
  const int file = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  return file < 0 ? kNoFile : file;
}

bool WriteBytes(FileHandle file, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(file), bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void CloseFile(FileHandle file) { close(static_cast<int>(file)); }

const char* const kTextLineEnd = "\n";

std::int16_t KeyState(int virtualKey) { return KestruneKeyState(virtualKey); }

}  // namespace os
