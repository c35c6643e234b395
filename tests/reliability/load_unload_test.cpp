// The real plugin loaded, used and unloaded 1,000 times in one process: each
// cycle must give the host its code back byte for byte, leave the heap as it
// found it and keep no file open (its log included).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "open_files.hpp"
#include "plugin_session.hpp"

namespace {

using kestrune_reliability::AllocationCounts;
using kestrune_reliability::CountsNow;
using kestrune_reliability::OpenFiles;
using kestrune_test::PluginSession;
using testhost::Game;

constexpr int kCycles = 1000;
// The first cycles may settle one-time state of the C library and the loader.
constexpr int kWarmUpCycles = 3;

const char* const kLoggingIni =
    "[Settings]\nEmergencyLights = 1\nLog = 1\n[Commands]\nEnableEmergencyLights = 0x56\n";

// What a short game session does to the plugin: pools, vehicles of a lit and
// an unlit model, lights by key and by the host's siren, a destruction, and
// vehicles still alive (one of them lit) when the plugin goes.
void PlayBriefly(Game& game, int cycle) {
  if (cycle % 4 == 3) return;  // sometimes the plugin goes before the host readies anything
  game.CreatePools(8);
  game.SetClock(1000 + static_cast<std::uint32_t>(cycle) * 1000);
  CVehicle* lit = game.CreateVehicle(0, 596);
  CVehicle* sirens = game.CreateVehicle(1, 596);
  CVehicle* plain = game.CreateVehicle(2, 597);
  game.PutPlayerIn(lit);
  testhost::SetKeyDown(kestrune_test::kToggleKey, true);
  game.RawRender(lit);
  testhost::SetKeyDown(kestrune_test::kToggleKey, false);
  game.SetSiren(sirens, true);
  for (int frame = 0; frame < 5; ++frame) {
    for (CVehicle* vehicle : {lit, sirens, plain}) game.RawRender(vehicle);
    game.Advance(60);
  }
  game.DestroyVehicle(sirens);
  game.SetModel(plain, 596);
  game.RawRender(lit);
  // Left lit on purpose: the last drawing's changes are outstanding at unload.
}

TEST(LoadUnload, AThousandCyclesLeaveCodeHeapAndFilesAsTheyWere) {
  PluginSession session{std::string(kLoggingIni)};
  Game& game = session.game();
  game.DefineModel(596, kestrune_test::FullModel());
  game.DefineModel(597, kestrune_test::ModelWith({"siren_l", "strobelight_l"}, true, false));
  const std::string folder = testhost::CurrentFolder();
  ASSERT_TRUE(testhost::ChangeFolder(session.folder().Path()));  // the log goes to the current folder
  const std::vector<std::uint8_t> originalSites = game.SiteBytes();
  const std::vector<std::string> filesBefore = OpenFiles();
  const std::string logPath = session.folder().File("Kestrune.log");

  AllocationCounts settled;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(session.Load());
    ASSERT_NE(game.SiteBytes(), originalSites) << "loaded, but no site leads to the plugin";
    PlayBriefly(game, cycle);
    session.Unload();

    ASSERT_EQ(game.SiteBytes(), originalSites);
    ASSERT_EQ(OpenFiles(), filesBefore) << "a file stayed open after unload";
    {
      const auto log = kestrune_test::ReadFile(logPath);
      ASSERT_TRUE(log.has_value());
      ASSERT_EQ(log->rfind(std::string("Version: 1.0") + testhost::TextLineEnd(), 0), 0u) << "the log was not written out and closed";
    }

    const AllocationCounts counts = CountsNow();
    if (cycle == kWarmUpCycles) settled = counts;
    if (cycle > kWarmUpCycles) {
      ASSERT_EQ(counts.Live(), settled.Live()) << "objects from operator new stayed behind after unload";
      if (kestrune_reliability::BlocksAreOurOwn()) {
        ASSERT_EQ(counts.LiveBlocks(), settled.LiveBlocks()) << "heap blocks stayed behind after unload";
      }
    }
  }
  EXPECT_GT(CountsNow().news, settled.news) << "the counting allocator never saw the plugin";
  testhost::ChangeFolder(folder);
}

}  // namespace
