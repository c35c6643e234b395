#pragma once
// A plugin session: a temporary folder of its own holding a copy of the real
// plugin and, when given, its "Kestrune.ini", the test host's game, and the
// plugin loaded into it as the game's loader loads it. The one way the tests,
// the drive, the bench and the events fuzzer run the plugin.

#include <optional>
#include <string>

#include "game.hpp"
#include "platform.hpp"

namespace testhost {

// A fresh temporary folder, removed with everything in it at the end. Its
// name is always as long, so that runs of a program read the same bytes.
// Throws std::runtime_error when none can be made.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix = "kestrune-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  // In the system's own form, so that the plugin sees its folder as the system names it.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

class PluginSession {
 public:
  // Copies `plugin` into a new folder and writes `ini` beside it as
  // "Kestrune.ini" (none when empty); the game is made, the plugin not yet
  // loaded. Throws std::runtime_error when the folder, the copy or the
  // settings cannot be made.
  PluginSession(const std::string& plugin, const std::optional<std::string>& ini,
                HostBuild build = HostBuild::V1001, const char* prefix = "kestrune-");
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  Game& game() { return game_; }
  const TempFolder& folder() const { return folder_; }
  // The copy the session loads.
  const std::string& PluginPath() const { return pluginPath_; }
  // Replaces "Kestrune.ini", for the next load; throws as the constructor.
  void WriteSettings(const std::string& ini);

  // False (with the system's reason) if the system refused the copy.
  bool TryLoad(std::string* error = nullptr);
  void Unload();
  bool Loaded() const { return module_.Loaded(); }

 private:
  TempFolder folder_;
  std::string pluginPath_;  // made once, so that a load allocates nothing of the caller's
  Game game_;
  PluginModule module_;
};

}  // namespace testhost
