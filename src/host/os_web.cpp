// The browser build (the model checker page) has no module, no host and no
// files: it reads settings from text and never patches code. Every call says so.
#include "host/os.hpp"

namespace os {

std::uintptr_t MainModuleBase() { return 0; }
bool MakeWritable(void*, std::size_t, std::uint32_t& oldProtection) {
  oldProtection = 0;
  return false;
}
void RestoreProtection(void*, std::size_t, std::uint32_t) {}
void FlushCode(const void*, std::size_t) {}
void* AllocateCodePage(std::size_t) { return nullptr; }
void FreeCodePage(void*, std::size_t) {}
std::string OwnModuleFileName() { return {}; }
bool ReadFileStart(const std::string&, std::size_t, std::string& bytes, std::uint64_t& fileSize) {
  bytes.clear();
  fileSize = 0;
  return false;
}
FileHandle CreateOutputFile(const char*) { return kNoFile; }
FileHandle AppendOutputFile(const char*) { return kNoFile; }
bool WriteBytes(FileHandle, const char*, std::size_t) { return false; }
void CloseFile(FileHandle) {}
const char* const kTextLineEnd = "\n";
void ReleaseRuntimeReserves() noexcept {}
std::int16_t KeyState(int) { return 0; }

}  // namespace os
