// The test host on Linux: the image is mapped at its fixed address, the
// plugin is loaded with dlopen and unloaded with dlclose.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "host/linux/keyboard.h"
#include "platform.hpp"
#include "plugin_heap_watch.hpp"

namespace testhost {

namespace {
constexpr std::uintptr_t kImageStart = 0x400000;
constexpr std::uintptr_t kImageEnd = 0xD10000;
// Kept between calls, so a key pressed earlier stays down while another one changes.
uint8_t keyStates[256];
}  // namespace

bool PrepareHostImage() {
  // The mapping is tried once per process; later calls return that first result, even a failure.
  static bool mapped = [] {
    void* want = reinterpret_cast<void*>(kImageStart);
    void* got = mmap(want, kImageEnd - kImageStart, PROT_READ | PROT_WRITE | PROT_EXEC,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // An occupied range makes mmap fail instead of replacing what is there, and a kernel that
    // ignores the flag may map elsewhere, so the address is compared.
    return got == want;
  }();
  return mapped;
}

bool PluginModule::Load(const std::string& path, std::string* error) {
  Unload();
  WatchPluginLoad(path);
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  PluginLoaded(handle_);
  // PluginLoaded returns at once on a null handle, so dlerror still describes the failed dlopen.
  if (handle_ == nullptr && error != nullptr) *error = dlerror();
  return handle_ != nullptr;
}

void PluginModule::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void SetKeyDown(int virtualKey, bool down) {
  // The mask keeps the index inside the 256 entries: 0x141 lands on 0x41.
  keyStates[virtualKey & 0xFF] = down ? 0x80 : 0;
  KestruneSetKeyboardState(keyStates);
}

std::string CurrentFolder() {
  char buffer[4096] = {};
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

bool ChangeFolder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

const char* TextLineEnd() { return "\n"; }

}  // namespace testhost
