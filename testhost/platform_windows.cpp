// The test host on Windows: the image is part of this executable, the plugin
// is loaded with LoadLibraryA and unloaded with FreeLibrary.
#include <windows.h>

#include <cstring>

#include "platform.hpp"
#include "plugin_heap_watch.hpp"

// Zeroes placed at the head of the code section, which the linker puts at
// 0x401000 in an executable at the default base without address randomisation:
// the host's code and data addresses then all lie inside this executable.
__attribute__((section(".init"), used)) unsigned char kestruneHostImage[0xD10000 - 0x401000] = {1};

namespace testhost {

bool PrepareHostImage() {
  if (reinterpret_cast<std::uintptr_t>(kestruneHostImage) != 0x401000) return false;
  DWORD old = 0;
  return VirtualProtect(kestruneHostImage, sizeof kestruneHostImage, PAGE_EXECUTE_READWRITE, &old) != 0;
}

bool PluginModule::Load(const std::string& path, std::string* error) {
  Unload();
  WatchPluginLoad(path);
  handle_ = LoadLibraryA(path.c_str());
  PluginLoaded(handle_);
  if (handle_ == nullptr && error != nullptr) *error = "LoadLibraryA failed: " + std::to_string(GetLastError());
  return handle_ != nullptr;
}

void PluginModule::Unload() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void SetKeyDown(int virtualKey, bool down) {
  BYTE states[256];
  GetKeyboardState(states);
  states[virtualKey & 0xFF] = down ? 0x80 : 0;
  SetKeyboardState(states);
}

std::string CurrentFolder() {
  char buffer[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, buffer);
  return buffer;
}

bool ChangeFolder(const std::string& folder) { return SetCurrentDirectoryA(folder.c_str()) != 0; }

const char* TextLineEnd() { return "\r\n"; }

}  // namespace testhost
