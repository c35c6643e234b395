// The real plugin with its heap failing: for every N, the plugin's allocation
// number N over a whole scripted session fails as an exhausted heap fails.
// Whatever the plugin then does without, the host never sees an exception,
// each host step runs exactly once per event with its result intact, every
// material has its original bits back after each drawing's undo, and the
// session runs to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "fault_script.hpp"
#include "plugin_heap.hpp"

namespace {

using kestrune_test::PluginSession;
using kestrune_test::Script;
using kestrune_test::Start;

long failingAllocation = 0;

// An exception that reaches the host's frames ends the process; say which run it was.
[[noreturn]] void ReportTermination() {
  std::fprintf(stderr, "terminated while the plugin's allocation %ld failed\n", failingAllocation);
  std::fflush(stderr);
  std::abort();
}

TEST(FaultInjection, EveryAllocationOfTheSessionMayFail) {
  std::set_terminate(&ReportTermination);
  {
    PluginSession session;
    EXPECT_EQ(Script(session).Run(), Start::Hooked) << "with every allocation served";
  }
  long failures = 0;
  long starts[3] = {};
  for (failingAllocation = 1;; ++failingAllocation) {
    SCOPED_TRACE(::testing::Message() << "allocation " << failingAllocation << " fails");
    PluginSession session;
    const long failedBefore = testhost::PluginHeapCountsNow().failed;
    testhost::FailPluginAllocation(failingAllocation);
    const Start start = Script(session).Run();
    testhost::FailPluginAllocation(0);
    if (testhost::PluginHeapCountsNow().failed == failedBefore) break;  // the session had no allocation N
    ++failures;
    ++starts[static_cast<int>(start)];
    if (::testing::Test::HasFailure()) break;  // one broken run tells enough
  }
  EXPECT_GE(failures, 4) << "the test host does not fail the plugin's allocations (each record is one)";
  // However start-up goes, the loader gets a module: the plugin runs or has stood down.
  EXPECT_EQ(starts[static_cast<int>(Start::Refused)], 0) << "a failing allocation made the module's start-up fail";
  std::printf("sessions with one failing allocation: %ld (module refused by the runtime: %ld, plugin inert: %ld, "
              "hooked: %ld)\n",
              failures, starts[0], starts[1], starts[2]);
}

// A start-up that fails after the settings asked for the log says so in it,
// whatever allocation failed; the host keeps its own bytes.
TEST(FaultInjection, AStartUpThatFailsStandsDownWithALogLine) {
  const std::string ini = std::string(kestrune_test::kLightsIni) +
                          "[Settings]\nLog = 1\n[Model 596]\nSirenPattern = l80 -40 r80 -40\nStrobePattern = l100 r100\n"
                          "[Model 597]\nSirenPattern = x1\n";
  const std::string folder = testhost::CurrentFolder();
  long stoodDown = 0, stoodDownWithLine = 0;
  for (failingAllocation = 1;; ++failingAllocation) {
    SCOPED_TRACE(::testing::Message() << "allocation " << failingAllocation << " fails");
    PluginSession session(ini);
    ASSERT_TRUE(testhost::ChangeFolder(session.folder().Path()));  // the log goes to the current folder
    const std::vector<std::uint8_t> original = session.game().SiteBytes();
    const long failedBefore = testhost::PluginHeapCountsNow().failed;
    testhost::FailPluginAllocation(failingAllocation);
    const bool loaded = session.TryLoad();
    testhost::FailPluginAllocation(0);
    const bool failed = testhost::PluginHeapCountsNow().failed != failedBefore;
    const std::optional<std::string> log = kestrune_test::ReadFile(session.folder().File("Kestrune.log"));
    const bool hooked = session.game().SiteBytes() != original;
    session.Unload();
    testhost::ChangeFolder(folder);
    if (!failed) break;
    ASSERT_TRUE(loaded);
    if (hooked) continue;  // the failure cost a feature, not the start
    ++stoodDown;
    if (!log.has_value()) continue;  // failed before the settings were read
    const std::string line = std::string("Start-up failed (out of memory): the plugin stays off the host until the next start") +
                             testhost::TextLineEnd();
    ASSERT_GE(log->size(), line.size());
    EXPECT_EQ(log->substr(log->size() - line.size()), line);
    ++stoodDownWithLine;
  }
  std::printf("start-ups stood down: %ld, %ld of them after the settings asked for the log\n", stoodDown,
              stoodDownWithLine);
  // Where start-up allocations are counted, some fail after the settings asked for the log.
  if (stoodDown > 0) {
    EXPECT_GE(stoodDownWithLine, 1);
  }
}

// A reload with its heap failing, at each of its allocations in turn: the
// settings in use stay whole (the drawing still shows the former pattern, the
// log says the file was not taken), nothing is left switched, and the first
// reload that gets all its memory takes the new settings whole.
TEST(FaultInjection, AReloadThatRunsOutOfMemoryKeepsTheSettingsInUse) {
  std::set_terminate(&ReportTermination);
  const std::string keys = "[Settings]\nEmergencyLights = 1\nLog = 1\n[Commands]\nEnableEmergencyLights = 0x56\n"
                           "ReloadSettings = 0x52\n";
  const std::string before = keys + "[Model 596]\nSirenPattern = l10000\nStrobePattern = -10000\n";
  const std::string after = keys + "NextLightStage = 0x4E\n[Model 596]\nSirenPattern = c10000\nStrobePattern = -10000\n"
                            "SirenPattern2 = r10000\n[Model 597]\nSirenPattern = l80 -40 r80 -40\nStrobePattern = x\n";
  const std::string kept = std::string("Kestrune.ini could not be read: the settings in use are kept") +
                           testhost::TextLineEnd();
  const std::vector<std::string> sirens = kestrune_test::SirenNodeNames();
  long failures = 0;
  for (failingAllocation = 1;; ++failingAllocation) {
    SCOPED_TRACE(::testing::Message() << "allocation " << failingAllocation << " of the reload fails");
    kestrune_test::LoggedRun run(before);
    CVehicle* vehicle = run.Spawn(0, 596, kestrune_test::FullModel());
    CVehicle* wreck = run.Spawn(1, 596, kestrune_test::FullModel());
    run.game().SetHealth(wreck, 0.0f);  // drawn only to undo the drawing before it
    const std::vector<std::uint32_t> materials = run.game().MaterialWords();
    testhost::SetKeyDown(kestrune_test::kToggleKey, true);
    run.game().Render(vehicle);
    testhost::SetKeyDown(kestrune_test::kToggleKey, false);
    run.game().Advance(200);
    kestrune_test::WriteFile(run.SettingsFile(), after);

    const long failedBefore = testhost::PluginHeapCountsNow().failed;
    testhost::FailPluginAllocation(failingAllocation);
    testhost::SetKeyDown(0x52, true);
    const std::string atPress = kestrune_test::Shown(run.game().Render(vehicle), sirens);
    testhost::SetKeyDown(0x52, false);
    testhost::FailPluginAllocation(0);
    const bool failed = testhost::PluginHeapCountsNow().failed != failedBefore;
    run.game().Render(wreck);
    EXPECT_EQ(run.game().MaterialWords(), materials) << "every material has its bits back";
    run.game().Advance(10);
    const std::string log = run.Log();
    if (!failed) {
      EXPECT_EQ(atPress, "siren_c") << "the new settings, once the reload had its memory";
      EXPECT_NE(log.find("reloaded: 2 models with patterns"), std::string::npos) << log;
      break;
    }
    ++failures;
    EXPECT_EQ(atPress, "siren_l") << "the settings in use";
    EXPECT_EQ(kestrune_test::Shown(run.game().Render(vehicle), sirens), "siren_l");
    ASSERT_GE(log.size(), kept.size());
    EXPECT_EQ(log.substr(log.size() - kept.size()), kept);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(failures, 5) << "reading the file, its sections and the patterns allocate";
  std::printf("reloads with one failing allocation: %ld\n", failures);
}

}  // namespace
