// The Kestrune.ini shipped in the release package: read by the plugin's own
// settings reader it turns the lights on with L as the key, and put beside
// the real plugin it lights a model with light nodes with no edit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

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

}  // namespace
