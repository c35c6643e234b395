// The light core over a model in memory against the real plugin in the test
// host: for every drive of the equivalence set, the same nodes lit in every
// frame. On the Windows build the plugin is Kestrune.asi itself.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "drive/drive.hpp"
#include "drive/equivalence_cases.hpp"
#include "drive/settings_patterns.hpp"
#include "shell/ini_file.hpp"
#include "drive/simulate.hpp"

namespace {

std::string PackageIni() {
  std::ifstream file(KESTRUNE_SOURCE_DIR "/package/Kestrune.ini", std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "package/Kestrune.ini";
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Simulate, LightsEveryFrameAsThePluginDoes) {
  const std::vector<drive::EquivalenceCase> cases = drive::EquivalenceCases(PackageIni());
  ASSERT_GE(cases.size(), 7u) << "the sample, two package examples, two short bars, a model file, the interplay";
  for (const drive::EquivalenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    drive::DriveSettings settings = c.settings;
    settings.plugin = KESTRUNE_PLUGIN;
    const drive::Timeline plugin = drive::Drive(settings);
    const drive::Timeline core = drive::Simulate(settings);
    ASSERT_FALSE(plugin.frames.empty());
    EXPECT_EQ(core.rows, plugin.rows);
    EXPECT_EQ(drive::FramesText(core), drive::FramesText(plugin));
    bool lit = false;
    for (std::size_t f = 0; f < plugin.frames.size(); ++f) lit = lit || plugin.AnyLit(f);
    EXPECT_TRUE(lit) << "a drive in which nothing lights proves nothing";
  }
}

// A pattern the plugin would refuse runs the default cycle in both, and the
// core answers the line the plugin's log would show.
TEST(Simulate, ABadPatternGivesTheLogLineAndTheDefaultCycle) {
  drive::DriveSettings settings;
  settings.model = drive::SampleModel();
  settings.model.sirenPattern = "l80 x40";
  std::vector<std::string> problems;
  const drive::Timeline core = drive::Simulate(settings, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "[Model 400] SirenPattern ignored: unknown letter 'x' in phase 2 \"x40\" (l, c, r or -)");
  settings.plugin = KESTRUNE_PLUGIN;
  EXPECT_EQ(drive::FramesText(core), drive::FramesText(drive::Drive(settings)));
}

// The tools take a settings file as the plugin reads it: a section that
// starts past the first 1 MB is not there, and the line the log would show says so.
TEST(Simulate, SettingsAreTakenAsThePluginReadsThem) {
  const std::string section = "[Model 596]\nSirenPattern=l200 r200\n";
  const std::string filler = ";" + std::string(1024 * 1024, 'x') + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
    const char* siren;
  };
  const Case cases[] = {
      {"within the first 1 MB", section + filler, {"Kestrune.ini is larger than 1 MB: only its first 1 MB was read"},
       "l200 r200"},
      {"past the first 1 MB", filler + section,
       {"Kestrune.ini is larger than 1 MB: only its first 1 MB was read",
        "no pattern for model 596, so the default cycles run"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive::ModelDescription model;
    EXPECT_EQ(drive::TakeSettingsPatterns(shell::IniFile::FromText(c.text), 596, model), c.lines);
    EXPECT_EQ(model.sirenPattern, c.siren);
  }
}

// A reload mid-drive, by the plugin reading its file anew and by the core:
// the same frames, whatever the reload changes.
TEST(Simulate, AReloadLightsAsThePluginDoes) {
  struct Case {
    const char* what;
    const char *siren, *strobe;  // before; a stage 2 of "r80 -40" follows for the stage cases
    const char *sirenAfter, *strobeAfter;
    bool stages;
  };
  const Case cases[] = {
      {"patterns changed", "l150 c150 r150", "l100 r100", "l80 -40 r80 -40", "l50 -50", false},
      {"patterns unchanged", "l150 c150 r150", "l100 r100", "l150 c150 r150", "l100 r100", false},
      {"patterns removed", "l150 c150 r150", "l100 r100", "", "", false},
      {"patterns given", "", "", "l80 -40 r80 -40", "", false},
      {"stage 2 removed while it runs", "l150 r150", "-1000", "l150 r150", "-1000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive::DriveSettings settings;
    settings.plugin = KESTRUNE_PLUGIN;
    settings.model = drive::SampleModel();
    settings.model.sirenPattern = c.siren;
    settings.model.strobePattern = c.strobe;
    if (c.stages) settings.model.laterStages.push_back({2, "r80 -40", "-1000"});
    settings.reloaded = settings.model;
    settings.reloaded->sirenPattern = c.sirenAfter;
    settings.reloaded->strobePattern = c.strobeAfter;
    settings.reloaded->laterStages.clear();
    settings.ms = 2400;
    settings.script = drive::DefaultScript(settings.ms, c.stages);
    settings.script.push_back({700, drive::EventKind::Reload});
    settings.script.push_back({1700, drive::EventKind::Reload});
    const drive::Timeline plugin = drive::Drive(settings);
    EXPECT_EQ(drive::FramesText(drive::Simulate(settings)), drive::FramesText(plugin));
    // The reload shows: without it the frames differ, unless nothing changed.
    settings.reloaded.reset();
    const bool same = drive::FramesText(drive::Drive(settings)) == drive::FramesText(plugin);
    EXPECT_EQ(same, std::string(c.siren) == c.sirenAfter && std::string(c.strobe) == c.strobeAfter && !c.stages);
  }
}

}  // namespace
