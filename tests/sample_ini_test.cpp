// The Kestrune.ini shipped in the release package: read by the plugin's own
// settings reader it turns the lights on with L as the key, and put beside
// the real plugin it lights a model with light nodes with no edit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lights/light_pattern.hpp"
#include "plugin_session.hpp"
#include "shell/ini_file.hpp"

namespace {

using shell::IniFile;

std::string SampleText() {
  std::ifstream file(KESTRUNE_SOURCE_DIR "/package/Kestrune.ini", std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "package/Kestrune.ini";
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SampleIni, TurnsTheLightsOnWithKeyL) {
  const IniFile ini = IniFile::FromText(SampleText());
  // Fallbacks opposite to the shipped values, so that a missing or misspelt line shows.
  EXPECT_TRUE(ini.FlagValue("Settings", "EmergencyLights", false));
  EXPECT_FALSE(ini.FlagValue("Settings", "Log", true));
  EXPECT_EQ(ini.IntValue("Commands", "EnableEmergencyLights", 0), 0x4C);
}

TEST(SampleIni, HoldsOnlyTheSettingsThePluginReads) {
  std::set<std::pair<std::string, std::string>> found;
  for (const auto& [section, keys] : IniFile::FromText(SampleText()).sections) {
    for (const auto& entry : keys) found.emplace(section, entry.first);
  }
  EXPECT_EQ(found, (std::set<std::pair<std::string, std::string>>{
                       {"Settings", "EmergencyLights"}, {"Settings", "Log"}, {"Commands", "EnableEmergencyLights"}}));
}

// The file as a player copies it, CR LF line ends and all, beside the real
// plugin: the first press of L lights the car, a second one puts it out.
TEST(SampleIni, LightsACarWithLightNodesWithNoEdit) {
  std::string text;
  for (const char c : SampleText()) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  kestrune_test::PluginSession session(text);
  ASSERT_TRUE(session.Load());
  testhost::Game& game = session.game();
  game.CreatePools(8);
  game.SetClock(1000);
  game.DefineModel(596, kestrune_test::FullModel());
  CVehicle* car = game.CreateVehicle(0, 596);
  game.PutPlayerIn(car);

  EXPECT_TRUE(game.Render(car).LitNodes().empty()) << "dark before the key";
  EXPECT_FALSE(session.PressKeyAndRender(car, 0x4C).LitNodes().empty()) << "L lights it";
  game.Advance(200);
  EXPECT_FALSE(game.Render(car).LitNodes().empty()) << "and it stays lit";
  game.Advance(200);
  session.PressKeyAndRender(car, 0x4C);
  EXPECT_TRUE(game.Render(car).LitNodes().empty()) << "L again puts it out";
}

// The commented examples work once their lines are uncommented: the pattern
// example, the three-stage example with its stage key, and the reload key.
std::string Uncommented() {
  std::istringstream lines(SampleText());
  std::string uncommented;
  for (std::string line; std::getline(lines, line);) {
    for (const char* start :
         {";[Model ", ";SirenPattern", ";StrobePattern", ";NextLightStage", ";ReloadSettings", "[Commands]",
          "EnableEmergencyLights"}) {
      if (line.rfind(start, 0) == 0) uncommented += line.substr(line[0] == ';' ? 1 : 0) + "\n";
    }
  }
  return uncommented;
}

TEST(SampleIni, PatternExamplesReadWhenUncommented) {
  const std::string uncommented = Uncommented();
  std::vector<std::string> problems;
  const IniFile ini = IniFile::FromText(uncommented);
  const lights::PatternTable patterns = lights::ReadModelPatterns(ini.sections, problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(patterns.size(), 2u) << uncommented;
  const lights::ModelPatterns& example = patterns.begin()->second;
  EXPECT_EQ(example.stageCount, 1);
  EXPECT_TRUE(example.stages[0].hasSiren);
  EXPECT_TRUE(example.stages[0].hasStrobe);
  const lights::ModelPatterns& staged = std::next(patterns.begin())->second;
  ASSERT_EQ(staged.stageCount, 3) << "a warning stage, a full stage and a wig-wag";
  for (std::size_t s = 0; s < staged.stageCount; ++s) {
    EXPECT_TRUE(staged.stages[s].hasSiren && staged.stages[s].hasStrobe) << "stage " << s + 1;
  }
  EXPECT_EQ(ini.IntValue("Commands", "NextLightStage", 0), 0x4E);
  EXPECT_EQ(ini.IntValue("Commands", "ReloadSettings", 0), 0x7A);
}

// Uncommented beside the real plugin, N steps the three-stage model's vehicle
// through its stages while L has its lights on: strobes alone, then the
// sirens too, then the sirens alone; F11 reads the file again, here with
// the lights switched off.
TEST(SampleIni, TheStageExampleStepsWithItsKey) {
  kestrune_test::PluginSession session("[Settings]\nEmergencyLights=1\n" + Uncommented());
  ASSERT_TRUE(session.Load());
  testhost::Game& game = session.game();
  game.CreatePools(8);
  game.SetClock(1000);
  game.DefineModel(597, kestrune_test::FullModel());
  CVehicle* car = game.CreateVehicle(0, 597);
  game.PutPlayerIn(car);

  const std::vector<std::string> sirens = kestrune_test::SirenNodeNames();
  const std::vector<std::string> strobes = kestrune_test::StrobeNodeNames();
  struct Seen {
    bool siren = false, strobe = false;
  };
  // What the next 400 ms showed.
  const auto watch = [&](int key) {
    Seen seen;
    for (int i = 0; i < 40; ++i) {
      const testhost::Drawing drawing = i == 0 && key != 0 ? session.PressKeyAndRender(car, key) : game.Render(car);
      seen.siren = seen.siren || !kestrune_test::Shown(drawing, sirens).empty();
      seen.strobe = seen.strobe || !kestrune_test::Shown(drawing, strobes).empty();
      game.Advance(10);
    }
    return seen;
  };
  const Seen warning = watch(0x4C);
  EXPECT_TRUE(!warning.siren && warning.strobe) << "stage 1";
  const Seen full = watch(0x4E);
  EXPECT_TRUE(full.siren && full.strobe) << "stage 2";
  const Seen wigWag = watch(0x4E);
  EXPECT_TRUE(wigWag.siren && !wigWag.strobe) << "stage 3";
  const Seen again = watch(0x4E);
  EXPECT_TRUE(!again.siren && again.strobe) << "back to stage 1";
  kestrune_test::WriteFile(session.folder().File("Kestrune.ini"), "[Settings]\nEmergencyLights=0\n" + Uncommented());
  const Seen reloaded = watch(0x7A);
  EXPECT_TRUE(!reloaded.siren && !reloaded.strobe) << "reloaded with the lights switched off";
}

}  // namespace
