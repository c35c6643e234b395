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

}  // namespace
