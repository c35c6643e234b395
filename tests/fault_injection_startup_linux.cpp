// The plugin's start-up with its heap failing, on Linux. The test host points
// the plugin module's allocator entries at its counting versions only once
// dlopen has returned, after the start-up ran; so here this program replaces
// operator new itself, which the plugin module and the C++ library bind to
// while the module loads, and refuses the plugin's Nth allocation during the
// load. (On Windows the test host counts start-up, and the session test covers it.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "fault_script.hpp"

namespace {
bool loading = false;
long startUpAllocations = 0;
long refuseAt = 0;
bool refused = false;
}  // namespace

void* operator new(std::size_t size) {
  if (loading && ++startUpAllocations == refuseAt) {
    refused = true;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using kestrune_test::PluginSession;
using kestrune_test::Script;
using kestrune_test::Start;

// An exception that escapes the plugin's start-up ends the process; say which run it was.
[[noreturn]] void ReportTermination() {
  std::fprintf(stderr, "terminated while the plugin's start-up allocation %ld failed\n", refuseAt);
  std::fflush(stderr);
  std::abort();
}

TEST(FaultInjection, EveryAllocationOfTheStartUpMayFail) {
  std::set_terminate(&ReportTermination);
  long failures = 0;
  long inert = 0;
  for (refuseAt = 1;; ++refuseAt) {
    SCOPED_TRACE(::testing::Message() << "start-up allocation " << refuseAt << " fails");
    PluginSession session;
    refused = false;
    const Start start = Script(session, [&] {
                          startUpAllocations = 0;
                          loading = true;
                          const bool loaded = session.TryLoad();
                          loading = false;
                          return loaded;
                        }).Run();
    if (!refused) break;  // the start-up had no allocation N
    ++failures;
    EXPECT_NE(start, Start::Refused) << "the module loads, whatever its start-up lacked";
    if (start == Start::Inert) ++inert;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(failures, 3) << "reading the settings and subscribing allocate";
  EXPECT_GT(inert, 0) << "a start-up that failed leaves the plugin inert";
  std::printf("start-ups with one failing allocation: %ld (plugin inert: %ld)\n", failures, inert);
}

}  // namespace
