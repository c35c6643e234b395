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

// The commented example section works once its lines are uncommented.
TEST(SampleIni, PatternExampleReadsWhenUncommented) {
  std::istringstream lines(SampleText());
  std::string uncommented;
  for (std::string line; std::getline(lines, line);) {
    for (const char* start : {";[Model ", ";SirenPattern", ";StrobePattern"}) {
      if (line.rfind(start, 0) == 0) uncommented += line.substr(1) + "\n";
    }
  }
  std::vector<std::string> problems;
  const lights::PatternTable patterns = lights::ReadModelPatterns(IniFile::FromText(uncommented), problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(patterns.size(), 1u) << uncommented;
  EXPECT_TRUE(patterns.begin()->second.stages[0].hasSiren);
  EXPECT_TRUE(patterns.begin()->second.stages[0].hasStrobe);
}

}  // namespace
