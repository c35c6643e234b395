// Drawing lit vehicles in steady state allocates nothing on the heap: every
// heap call of the real plugin is counted by the test host while it draws.
#include <gtest/gtest.h>

#include "plugin_heap.hpp"
#include "plugin_session.hpp"

namespace {

TEST(RenderAllocations, SteadyDrawingOfLitVehiclesAllocatesNothing) {
  // Model 597 runs patterns of its own, chosen when it gets its model.
  kestrune_test::PluginSession session(std::string(kestrune_test::kLightsIni) +
                                       "[Model 597]\nSirenPattern = l80 -40 l80 -40 r80 -40 r80 -40\n"
                                       "StrobePattern = l50 -50 r50 -50\n");
  ASSERT_TRUE(session.Load());
  testhost::Game& game = session.game();
  game.CreatePools(8);
  testhost::ModelSpec spec = kestrune_test::FullModel();
  for (auto& node : spec.nodes) {
    node.geometries = {{testhost::Shows::OffTexture, testhost::Shows::OffTexture}, {testhost::Shows::OffTexture}};
  }
  game.DefineModel(596, spec);
  game.DefineModel(597, spec);
  game.SetClock(1000);
  const long beforeCreation = testhost::PluginHeapCountsNow().allocations;
  std::vector<CVehicle*> vehicles;
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    vehicles.push_back(game.CreateVehicle(slot, slot % 2 == 0 ? 596 : 597));
    game.SetSiren(vehicles.back(), true);
  }
  ASSERT_GE(testhost::PluginHeapCountsNow().allocations - beforeCreation, 4)
      << "the test host does not see the plugin's heap: each vehicle's record is an allocation";

  auto drawAll = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      for (CVehicle* vehicle : vehicles) game.RawRender(vehicle);
      game.Advance(16);
    }
  };
  drawAll(20);  // warm-up: the restore list reaches its working size

  const testhost::PluginHeapCounts before = testhost::PluginHeapCountsNow();
  drawAll(500);
  const testhost::PluginHeapCounts after = testhost::PluginHeapCountsNow();
  EXPECT_EQ(after.allocations - before.allocations, 0) << "allocations by the plugin in 2000 drawings";
  EXPECT_EQ(after.releases - before.releases, 0) << "releases by the plugin in 2000 drawings";
  bool patternedLit = false;  // the patterned model took part, not only the default one
  for (int frame = 0; frame < 10 && !patternedLit; ++frame, game.Advance(16)) {
    patternedLit = !game.Render(vehicles[1]).LitNodes().empty();
  }
  EXPECT_TRUE(patternedLit);
  EXPECT_GT(game.lastDrawing.materials.size(), 0u);
}

}  // namespace
