/*
 * Runs the real plugin inside the fake game and turns what it draws into strings and timed phases
 * that tests can compare. LoggedRun wraps a session with a current folder, pools and a clock, and
 * Spawn adds a vehicle with the player in it. Each render gives a Drawing, which Shown reduces to
 * node names; FoldPhases then joins a series of those strings into durations. Key state and the
 * current folder live outside the session objects, so the code here resets them itself.
 */
#include "plugin_session.hpp"

#include "lights/light_phases.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrune_test {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nullopt, while an empty one gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

PluginSession::PluginSession(std::optional<std::string> ini, testhost::HostBuild build)
    : testhost::PluginSession(KESTRUNE_PLUGIN, ini, build, "kestrune-test-") {
  // A key left down by an earlier test would otherwise carry over into this session.
  testhost::SetKeyDown(kToggleKey, false);
}

bool PluginSession::Load() {
  std::string error;
  const bool loaded = TryLoad(&error);
  EXPECT_TRUE(loaded) << error;
  return loaded;
}

testhost::Drawing PluginSession::PressKeyAndRender(CVehicle* vehicle, int key) {
  testhost::SetKeyDown(key, true);
  testhost::Drawing drawing = game().Render(vehicle);
  testhost::SetKeyDown(key, false);
  return drawing;
}

LoggedRun::LoggedRun(const std::string& ini) : session_(ini) {
  previous_ = testhost::CurrentFolder();
  // The change comes before the load, so the plugin starts with its log folder already current.
  EXPECT_TRUE(testhost::ChangeFolder(current_.Path()));
  EXPECT_TRUE(session_.Load());
  game().CreatePools(8);
  game().SetClock(1000);
}

LoggedRun::~LoggedRun() {
  // Runs before the members are destroyed, so the plugin is unloaded and the folder left before
  // current_ removes it.
  session_.Unload();
  testhost::ChangeFolder(previous_);
}

CVehicle* LoggedRun::Spawn(std::uint32_t slot, int model, const testhost::ModelSpec& spec) {
  // For a model that is already defined, spec is ignored.
  if (game().FindModel(model) == nullptr) game().DefineModel(model, spec);
  CVehicle* vehicle = game().CreateVehicle(slot, model);
  game().PutPlayerIn(vehicle);
  return vehicle;
}

std::string LoggedRun::Log() const { return ReadFile(current_.File("Kestrune.log")).value_or("(no log)"); }

testhost::ModelSpec ModelWith(std::initializer_list<const char*> nodes, bool offTexture, bool onTexture) {
  testhost::ModelSpec spec;
  for (const char* name : nodes) spec.nodes.push_back(testhost::NodeSpec{name});
  spec.offTexture = offTexture;
  spec.onTexture = onTexture;
  return spec;
}

testhost::ModelSpec FullModel() {
  using lights::kSirenPositions;
  using lights::kStrobePositions;
  return ModelWith({kSirenPositions[lights::kSirenLeft].first.name, kSirenPositions[lights::kSirenCentre].first.name,
                    kSirenPositions[lights::kSirenRight].first.name, kStrobePositions[lights::kStrobeLeft].node.name,
                    kStrobePositions[lights::kStrobeRight].node.name});
}

std::vector<std::string> SirenNodeNames() {
  std::vector<std::string> names;
  for (const auto& position : lights::kSirenPositions) names.push_back(position.first.name);
  for (const auto& position : lights::kSirenPositions) names.push_back(position.second.name);
  return names;
}

std::vector<std::string> StrobeNodeNames() {
  std::vector<std::string> names;
  for (const auto& position : lights::kStrobePositions) names.push_back(position.node.name);
  return names;
}

std::string Shown(const testhost::Drawing& drawing, const std::vector<std::string>& nodes) {
  const auto lit = drawing.LitNodes();
  std::string shown;
  for (const std::string& node : nodes) {
    // The order follows nodes: a, b, c with c and a lit gives "a+c".
    if (lit.count(node)) shown += shown.empty() ? node : "+" + node;
  }
  return shown;
}

std::vector<LitPhase> FoldPhases(const std::vector<std::string>& shownPerDrawing, std::uint32_t stepMs) {
  std::vector<LitPhase> phases;
  for (const std::string& shown : shownPerDrawing) {
    // At 50 ms a step, "a", "a", "", "a" gives (a, 100), ("", 50), (a, 50): dark spells count as
    // phases, and equal ones apart stay separate.
    if (phases.empty() || phases.back().first != shown) phases.emplace_back(shown, 0);
    phases.back().second += stepMs;
  }
  return phases;
}

}  // namespace kestrune_test
