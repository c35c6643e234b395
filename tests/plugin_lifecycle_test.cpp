// The real plugin loaded into the test host and unloaded again, as the game's loader does it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/event.hpp"
#include "plugin_heap.hpp"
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

// The host runs on while the plugin unloads: at every block the plugin gives
// back on its way out, the host draws a car whose lights the host's siren
// asks for, and destroys and creates a car. No light handler of the plugin
// may act on any of these any more: nothing is lit, and the changes of the
// last drawing stay as the unload leaves them, never written back into
// materials the host may have let go. (The store keeps its records for as
// long as it exists.)
struct HostDuringUnload {
  Game* game;
  CVehicle* sirens;
  CVehicle* spare;
  std::vector<std::uint32_t> lit;  // every material's words as the last drawing left them
  int raised = 0;
  bool acted = false;

  static void Raise(void* context) {
    auto& host = *static_cast<HostDuringUnload*>(context);
    ++host.raised;
    host.acted = host.acted || !host.game->Render(host.sirens).LitNodes().empty();
    host.game->DestroyVehicle(host.spare);
    host.acted = host.acted || host.game->materialWordsAtDestruction != host.lit;
    host.game->CreateVehicle(2, 596);
    host.acted = host.acted || host.game->MaterialWords() != host.lit;
  }
};

TEST(PluginLifecycle, UnloadTakesEveryHandlerOffBeforeWhatItUsesGoes) {
  PluginSession session(std::string(kestrune_test::kLightsIni) + "[Model 596]\nSirenPattern = l100 r100\n");
  Game& game = session.game();
  ASSERT_TRUE(session.Load());
  game.CreatePools(4);
  game.DefineModel(596, FullModel());
  game.DefineModel(597, FullModel());
  CVehicle* player = game.CreateVehicle(0, 596);
  HostDuringUnload host{&game, game.CreateVehicle(1, 597), game.CreateVehicle(2, 596), {}};
  game.PutPlayerIn(player);
  game.SetClock(1000);
  EXPECT_FALSE(session.PressKeyAndRender(player).LitNodes().empty());
  game.SetSiren(host.sirens, true);
  host.lit = game.MaterialWords();

  testhost::WhenPluginReleases(&HostDuringUnload::Raise, &host);
  session.Unload();
  testhost::WhenPluginReleases(nullptr, nullptr);
  EXPECT_GT(host.raised, 3) << "the plugin's state gives blocks back as it goes";
  EXPECT_FALSE(host.acted) << "a handler of the plugin ran while the plugin unloaded";
}

// Another module that hooks every site after the plugin did, as a second
// plugin would: each hook counts itself and calls what its site led to before.
#pragma GCC diagnostic ignored "-Wattributes"  // __thiscall on free functions, as the host uses it

template <typename... Args>
using ThisCall = int(__attribute__((thiscall)) *)(Args...);

std::array<std::uintptr_t, 6> otherFormer{};
std::array<int, 6> otherCalls{};

__attribute__((thiscall, force_align_arg_pointer)) int OtherPoolsHook(void* self) {
  ++otherCalls[0];
  return reinterpret_cast<ThisCall<void*>>(otherFormer[0])(self);
}
template <int Site>
__attribute__((thiscall, force_align_arg_pointer)) int OtherVehicleHook(CVehicle* vehicle) {
  ++otherCalls[Site];
  return reinterpret_cast<ThisCall<CVehicle*>>(otherFormer[Site])(vehicle);
}
__attribute__((thiscall, force_align_arg_pointer)) int OtherModelSetHook(CVehicle* vehicle, int model) {
  ++otherCalls[3];
  return reinterpret_cast<ThisCall<CVehicle*, int>>(otherFormer[3])(vehicle, model);
}

// Redirects every site to the other module's hooks, keeping each site's call or jump form.
void HookEverySiteOverThePlugin(Game& game) {
  const void* hooks[] = {host::CodeAddress(&OtherPoolsHook),     host::CodeAddress(&OtherVehicleHook<1>),
                         host::CodeAddress(&OtherVehicleHook<2>), host::CodeAddress(&OtherModelSetHook),
                         host::CodeAddress(&OtherVehicleHook<4>), host::CodeAddress(&OtherVehicleHook<5>)};
  for (std::size_t i = 0; i < Game::Sites().size(); ++i) {
    const std::uintptr_t site = Game::Sites()[i];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(site);
    ASSERT_TRUE(bytes[0] == 0xE8 || bytes[0] == 0xE9) << "site " << i;
    std::int32_t rel = 0;
    std::memcpy(&rel, bytes + 1, sizeof rel);
    otherFormer[i] = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(site + 5 + rel));
    std::vector<std::uint8_t> hook{bytes[0], 0, 0, 0, 0};
    const auto newRel = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hooks[i]) - (site + 5));
    std::memcpy(&hook[1], &newRel, sizeof newRel);
    game.WriteSite(site, hook);
  }
}

TEST(PluginLifecycle, SitesHookedOverThePluginKeepTheOtherModulesChainAfterUnload) {
  PluginSession session;
  Game& game = session.game();
  ASSERT_TRUE(session.Load());
  game.CreatePools(4);
  game.DefineModel(596, FullModel());
  CVehicle* lit = game.CreateVehicle(0, 596);
  game.PutPlayerIn(lit);
  game.SetClock(1000);
  HookEverySiteOverThePlugin(game);
  otherCalls = {};
  EXPECT_FALSE(session.PressKeyAndRender(lit).LitNodes().empty()) << "the chain reaches the plugin while it is loaded";
  EXPECT_EQ(otherCalls[4], 1);
  const auto hooked = game.SiteBytes();

  session.Unload();
  EXPECT_EQ(game.SiteBytes(), hooked) << "the other module's bytes are left as they are";

  // Every event once more: each runs the other module's hook and the host's step exactly once.
  otherCalls = {};
  const Game::StepCounts before = game.steps;
  EXPECT_EQ(game.CreatePools(4), Game::kPoolsResult);
  // A model of its own: unload leaves the last drawing's materials as they were.
  game.DefineModel(597, FullModel());
  CVehicle* vehicle = game.CreateVehicle(1, 597);
  EXPECT_EQ(game.SetModel(vehicle, 597), Game::kModelSetResult);
  EXPECT_EQ(game.lastModelArgument, 597);
  game.SetSiren(vehicle, true);
  EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
  EXPECT_TRUE(game.lastDrawing.LitNodes().empty());
  EXPECT_TRUE(game.RenderViaJump(vehicle).LitNodes().empty());
  EXPECT_EQ(game.DestroyVehicle(vehicle), Game::kDestroyedResult);
  EXPECT_EQ(otherCalls, (std::array<int, 6>{1, 1, 1, 2, 1, 1}));
  EXPECT_EQ(game.steps.poolsReady, before.poolsReady + 1);
  EXPECT_EQ(game.steps.created, before.created + 1);
  EXPECT_EQ(game.steps.modelSet, before.modelSet + 2);
  EXPECT_EQ(game.steps.render, before.render + 2);
  EXPECT_EQ(game.steps.destroyed, before.destroyed + 1);
}

}  // namespace
