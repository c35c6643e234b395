// The event kit and the code patcher, in this process, on the test host's real sites.
#include <gtest/gtest.h>

#include "game.hpp"
#include "host/event_stubs.hpp"
#include "host/events.hpp"

namespace {
using testhost::Game;

TEST(HostEvents, Smoke) {
  Game game;
  EXPECT_EQ(game.CreatePools(4), Game::kPoolsResult);
}
}  // namespace
