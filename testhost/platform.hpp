#pragma once
// What the test host needs of the system: its own image covering the host
// game's fixed addresses, loading the plugin the way the game's loader does,
// and the keyboard. One small file per system implements it.

#include <cstdint>
#include <string>

namespace testhost {

// Makes [0x401000, 0xD10000) of this process available to the fake game,
// readable, writable and executable, and returns true when it is.
bool PrepareHostImage();

class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule() { Unload(); }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the plugin file; false (with a reason) if the system refused it.
  bool Load(const std::string& path, std::string* error = nullptr);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

// Presses or releases a virtual key, as the keyboard state of this thread.
void SetKeyDown(int virtualKey, bool down);

// Folder operations for end-to-end tests.
std::string CurrentFolder();
bool ChangeFolder(const std::string& folder);

// The line end the C library writes for "\n" in a text-mode file.
const char* TextLineEnd();

}  // namespace testhost
