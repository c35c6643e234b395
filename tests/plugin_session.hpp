#pragma once
// A test session: a folder holding a copy of the real plugin and, when given,
// its "Kestrune.ini", a fake game, and the plugin loaded into it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game.hpp"
#include "platform.hpp"

namespace kestrune_test {

// A fresh temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  // In the system's own form, so that the plugin sees its folder as the system names it.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Settings most light tests run with: lights on, key V (0x56).
constexpr int kToggleKey = 0x56;
inline const char* const kLightsIni = "[Settings]\nEmergencyLights = 1\n[Commands]\nEnableEmergencyLights = 0x56\n";

class PluginSession {
 public:
  // `ini` is written as "Kestrune.ini" beside the plugin copy; none when empty optional.
  explicit PluginSession(std::optional<std::string> ini = std::string(kLightsIni),
                         testhost::HostBuild build = testhost::HostBuild::V1001);
  ~PluginSession();

  testhost::Game& game() { return game_; }
  const TempFolder& folder() const { return folder_; }
  bool Load();    // loads the copy; false if the system refused (a test failure)
  bool TryLoad(std::string* error = nullptr);  // the same, where a refusal is one of the outcomes
  void Unload();
  bool Loaded() const { return module_.Loaded(); }

  // Presses the toggle key, renders once, releases it.
  testhost::Drawing PressKeyAndRender(CVehicle* vehicle, int key = kToggleKey);

 private:
  TempFolder folder_;
  std::string pluginPath_;  // the copy; made once, so that a load allocates nothing of the test's
  testhost::Game game_;
  testhost::PluginModule module_;
};

// The plugin loaded with `ini`, run from a current folder of its own, where
// its log goes; pools for 8 vehicles, the clock at 1000 ms.
class LoggedRun {
 public:
  explicit LoggedRun(const std::string& ini);
  ~LoggedRun();
  LoggedRun(const LoggedRun&) = delete;
  LoggedRun& operator=(const LoggedRun&) = delete;

  testhost::Game& game() { return session_.game(); }
  // A vehicle of `model` (defined as `spec` when new) in `slot`, the player at the wheel.
  CVehicle* Spawn(std::uint32_t slot, int model, const testhost::ModelSpec& spec);
  std::string Log() const;
  // The plugin's "Kestrune.ini", which a test may write anew while it runs.
  std::string SettingsFile() const { return session_.folder().File("Kestrune.ini"); }

 private:
  TempFolder current_;
  std::string previous_;
  PluginSession session_;
};

// The sample model: every siren and strobe node, both light textures.
testhost::ModelSpec ModelWith(std::initializer_list<const char*> nodes, bool offTexture = true,
                              bool onTexture = true);
testhost::ModelSpec FullModel();

// The node names of the plugin's phase table: the siren's first names, then
// its second names; the strobe's.
std::vector<std::string> SirenNodeNames();
std::vector<std::string> StrobeNodeNames();

// What a drawing showed of `nodes`: "" for none, "a+b" for several.
std::string Shown(const testhost::Drawing& drawing, const std::vector<std::string>& nodes);

// Consecutive drawings `stepMs` apart folded into phases of equal content:
// (shown, how long in ms).
using LitPhase = std::pair<std::string, std::uint32_t>;
std::vector<LitPhase> FoldPhases(const std::vector<std::string>& shownPerDrawing, std::uint32_t stepMs);

}  // namespace kestrune_test
