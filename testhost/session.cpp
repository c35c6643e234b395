/*
 * Gives each plugin run a uniquely named folder and ties its clean-up to object lifetime. The
 * constructor copies the plugin there before any settings are written; loading is a separate,
 * later call. Failed set-up throws, while a refused load is returned as false.
 */
#include "session.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "shell/settings.hpp"

namespace testhost {

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* prefix) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) throw std::runtime_error("no folder for temporary files: " + error.message());
  std::random_device device;
  std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Sixteen hex digits, zero-padded, plus the terminator.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(random()));
    const fs::path candidate = base / (prefix + std::string(name));
    // An existing folder gives false without an error, so a name already taken leads to another
    // draw.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string& name) const { return (fs::path(path_) / name).string(); }

// If the body throws, folder_ is already built, so its destructor still removes the folder.
PluginSession::PluginSession(const std::string& plugin, const std::optional<std::string>& ini, HostBuild build,
                             const char* prefix)
    : folder_(prefix), pluginPath_(folder_.File(fs::path(plugin).filename().string())), game_(build) {
  std::error_code error;
  if (!fs::copy_file(plugin, pluginPath_, error)) {
    throw std::runtime_error("cannot copy the plugin " + plugin + ": " + error.message());
  }
  if (ini) WriteSettings(*ini);
}

// Unloads while game_ and the folder still exist; members are destroyed only after this body.
PluginSession::~PluginSession() { Unload(); }

void PluginSession::WriteSettings(const std::string& ini) {
  const std::string file = folder_.File(shell::kSettingsFileName);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << ini;
  // Closing flushes the buffer, so a late write failure shows in the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file);
}

bool PluginSession::TryLoad(std::string* error) { return module_.Load(pluginPath_, error); }

void PluginSession::Unload() { module_.Unload(); }

}  // namespace testhost
