// The Kestrune.ini shipped in the release package, read by the plugin's own
// settings reader: it must hold every setting, spelt as the plugin looks it
// up, at its default.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "shell/ini_file.hpp"

namespace {

using shell::IniFile;

IniFile ReadSample() {
  std::ifstream file(KESTRUNE_SOURCE_DIR "/package/Kestrune.ini", std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "package/Kestrune.ini";
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return IniFile::FromText(text);
}

TEST(SampleIni, GivesEveryDefault) {
  const IniFile ini = ReadSample();
  // Fallbacks opposite to the defaults, so that a missing or misspelt line shows.
  EXPECT_FALSE(ini.FlagValue("Settings", "EmergencyLights", true));
  EXPECT_FALSE(ini.FlagValue("Settings", "Log", true));
  EXPECT_EQ(ini.IntValue("Commands", "EnableEmergencyLights", 0x4C), 0);
}

TEST(SampleIni, HoldsOnlyTheSettingsThePluginReads) {
  std::set<std::pair<std::string, std::string>> found;
  for (const auto& [section, keys] : ReadSample().sections) {
    for (const auto& entry : keys) found.emplace(section, entry.first);
  }
  EXPECT_EQ(found, (std::set<std::pair<std::string, std::string>>{
                       {"Settings", "EmergencyLights"}, {"Settings", "Log"}, {"Commands", "EnableEmergencyLights"}}));
}

}  // namespace
