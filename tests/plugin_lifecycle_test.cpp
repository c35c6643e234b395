// The real plugin loaded into the test host and unloaded again, as the game's loader does it.
#include <gtest/gtest.h>

#include "plugin_session.hpp"

namespace {

using kestrune_test::FullModel;
using kestrune_test::PluginSession;
using testhost::Game;
using testhost::HostBuild;

TEST(PluginLifecycle, KnownBuildsGetEverySitePatchedAndBackByteForByte) {
  for (HostBuild build : {HostBuild::V1001, HostBuild::V1002}) {
    PluginSession session(std::string(kestrune_test::kLightsIni), build);
    Game& game = session.game();
    const auto original = game.SiteBytes();
    ASSERT_TRUE(session.Load());
    const auto patched = game.SiteBytes();
    for (std::size_t site = 0; site < Game::Sites().size(); ++site) {
      const auto at = static_cast<std::ptrdiff_t>(site * 6);
      EXPECT_NE(std::vector<std::uint8_t>(patched.begin() + at, patched.begin() + at + 5),
                std::vector<std::uint8_t>(original.begin() + at, original.begin() + at + 5))
          << "site " << site << " still goes to the host step";
      EXPECT_EQ(patched[site * 6], original[site * 6]) << "a call stays a call, a jump a jump";
    }
    game.CreatePools(4);
    game.DefineModel(596, FullModel());
    CVehicle* vehicle = game.CreateVehicle(0, 596);
    EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
    game.DestroyVehicle(vehicle);
    session.Unload();
    EXPECT_EQ(game.SiteBytes(), original);
  }
}

TEST(PluginLifecycle, UnknownBuildIsLeftUntouchedAndNeverReachesThePlugin) {
  PluginSession session(std::string(kestrune_test::kLightsIni), HostBuild::Unknown);
  Game& game = session.game();
  const auto original = game.SiteBytes();
  ASSERT_TRUE(session.Load());
  EXPECT_EQ(game.SiteBytes(), original);

  game.CreatePools(4);
  game.DefineModel(596, FullModel());
  CVehicle* vehicle = game.CreateVehicle(0, 596);
  game.PutPlayerIn(vehicle);
  game.SetClock(1000);
  EXPECT_TRUE(session.PressKeyAndRender(vehicle).LitNodes().empty());
  game.SetSiren(vehicle, true);
  EXPECT_TRUE(game.Render(vehicle).LitNodes().empty());
  EXPECT_EQ(game.steps.render, 2) << "the host itself still draws";
  session.Unload();
  EXPECT_EQ(game.SiteBytes(), original);
}

TEST(PluginLifecycle, UnloadBeforeThePoolsExistAndRepeatedLoadsAreClean) {
  PluginSession session;
  Game& game = session.game();
  const auto original = game.SiteBytes();
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(session.Load());
    if (round % 2 == 1) {
      game.CreatePools(4);
      game.DefineModel(596 + round, FullModel());
      game.CreateVehicle(0, 596 + round);
    }
    session.Unload();
    ASSERT_EQ(game.SiteBytes(), original) << "round " << round;
  }
}

}  // namespace
