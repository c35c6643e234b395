// The Kestrune.ini shipped in the release package, read by the plugin's own
// settings reader: it must hold every setting, spelt as the plugin looks it
// up, at its default.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lights/light_pattern.hpp"
#include "shell/ini_file.hpp"

namespace {

using shell::IniFile;

std::string SampleText() {
  std::ifstream file(KESTRUNE_SOURCE_DIR "/package/Kestrune.ini", std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "package/Kestrune.ini";
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

IniFile ReadSample() { return IniFile::FromText(SampleText()); }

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
  EXPECT_TRUE(patterns.begin()->second.hasSiren);
  EXPECT_TRUE(patterns.begin()->second.hasStrobe);
}

}  // namespace
