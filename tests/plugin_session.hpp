#pragma once
// What the tests share: the test host's plugin session with the real plugin,
// files, runs with a log, sample models and what drawings showed.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game.hpp"
#include "platform.hpp"
#include "session.hpp"

namespace kestrune_test {

// A fresh temporary folder, removed with everything in it at the end.
using testhost::TempFolder;

void WriteFile(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Settings most light tests run with: lights on, key V (0x56).
constexpr int kToggleKey = 0x56;
inline const char* const kLightsIni = "[Settings]\nEmergencyLights = 1\n[Commands]\nEnableEmergencyLights = 0x56\n";

// The test host's plugin session with the real plugin, the toggle key up.
class PluginSession : public testhost::PluginSession {
 public:
  // `ini` is written as "Kestrune.ini" beside the plugin copy; none when empty optional.
  explicit PluginSession(std::optional<std::string> ini = std::string(kLightsIni),
                         testhost::HostBuild build = testhost::HostBuild::V1001);

  bool Load();    // loads the copy; false if the system refused (a test failure)

  // Presses the toggle key, renders once, releases it.
  testhost::Drawing PressKeyAndRender(CVehicle* vehicle, int key = kToggleKey);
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
