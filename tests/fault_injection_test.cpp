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

#include "plugin_heap.hpp"
#include "plugin_session.hpp"

namespace {

using kestrune_test::FullModel;
using kestrune_test::PluginSession;
using testhost::Game;

long failingAllocation = 0;

// An exception that reaches the host's frames ends the process; say which run it was.
[[noreturn]] void ReportTermination() {
  std::fprintf(stderr, "terminated while the plugin's allocation %ld failed\n", failingAllocation);
  std::fflush(stderr);
  std::abort();
}

// How the plugin came through its load.
enum class Start { Refused, Inert, Hooked };

// Every host step of the session, each with the count it must add and the
// result it must return; checked as the session goes.
class Script {
 public:
  explicit Script(PluginSession& session) : session_(session), game_(session.game()) {}

  Start Run() {
    original_ = game_.SiteBytes();
    // The C runtime's own start-up may refuse the module when its allocations
    // fail; to the host that is a plugin that is not there.
    Start start = Start::Refused;
    if (session_.TryLoad()) start = game_.SiteBytes() == original_ ? Start::Inert : Start::Hooked;

    Expect(game_.CreatePools(4), Game::kPoolsResult, &Game::StepCounts::poolsReady);
    game_.DefineModel(596, FullModel());
    game_.DefineModel(597, FullModel());
    materials_ = game_.MaterialWords();

    CVehicle* player = Create(0, 596);
    CVehicle* police = Create(1, 596);
    CVehicle* wreck = Create(2, 596);
    Create(2, 597);  // created again over the block left in its slot
    game_.SetHealth(wreck, 0.0f);  // drawn only to undo the drawing before it
    game_.PutPlayerIn(player);
    game_.SetClock(1000);
    game_.SetSiren(police, true);

    testhost::SetKeyDown(kestrune_test::kToggleKey, true);
    Draw(player);
    testhost::SetKeyDown(kestrune_test::kToggleKey, false);
    for (int frame = 0; frame < 4; ++frame) {
      Draw(police);
      Draw(player, frame % 2 == 1);
      game_.Advance(60);
    }

    Expect(game_.SetModel(police, 597), Game::kModelSetResult, &Game::StepCounts::modelSet);
    EXPECT_EQ(game_.lastModelArgument, 597);
    EXPECT_EQ(game_.materialWordsAtModelSet, materials_) << "undone before the host set the model";
    Draw(police);
    Draw(player);

    for (CVehicle* vehicle : {player, police, wreck}) {
      Expect(game_.DestroyVehicle(vehicle), Game::kDestroyedResult, &Game::StepCounts::destroyed);
      EXPECT_EQ(game_.materialWordsAtDestruction, materials_) << "undone before the host destroyed the vehicle";
    }
    session_.Unload();
    EXPECT_EQ(game_.SiteBytes(), original_) << "every site is the host's again";
    return start;
  }

 private:
  void Expect(int result, int expected, int Game::StepCounts::*step) {
    EXPECT_EQ(result, expected);
    EXPECT_EQ(game_.steps.*step, ++(expected_.*step)) << "the host step ran once";
  }

  CVehicle* Create(std::uint32_t slot, int model) {
    CVehicle* vehicle = game_.VehicleAt(slot);
    ++expected_.created;
    ++expected_.modelSet;
    game_.CreateVehicle(slot, model);
    EXPECT_EQ(game_.steps.created, expected_.created);
    EXPECT_EQ(game_.steps.modelSet, expected_.modelSet);
    return vehicle;
  }

  // Draws a vehicle, then the wreck, whose drawing only undoes.
  void Draw(CVehicle* vehicle, bool viaJump = false) {
    if (viaJump) {
      game_.RenderViaJump(vehicle);
      EXPECT_EQ(game_.steps.render, ++expected_.render);
    } else {
      Expect(game_.RawRender(vehicle), Game::kRenderResult, &Game::StepCounts::render);
    }
    Expect(game_.RawRender(game_.VehicleAt(2)), Game::kRenderResult, &Game::StepCounts::render);
    EXPECT_EQ(game_.MaterialWords(), materials_) << "every material has its bits back";
  }

  PluginSession& session_;
  Game& game_;
  Game::StepCounts expected_;
  std::vector<std::uint8_t> original_;
  std::vector<std::uint32_t> materials_;
};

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
  std::printf("sessions with one failing allocation: %ld (module refused by the runtime: %ld, plugin inert: %ld, "
              "hooked: %ld)\n",
              failures, starts[0], starts[1], starts[2]);
}

}  // namespace
