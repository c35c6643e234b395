// Drawing lit vehicles in steady state allocates nothing on the heap: every
// allocation of the process is counted while the real plugin draws.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "plugin_session.hpp"

namespace {
std::atomic<long> allocations{0};
}

// Replaces the process's allocator entry points; the plugin module, loaded
// into this process, allocates through them too.
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
  std::vector<CVehicle*> vehicles;
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    vehicles.push_back(game.CreateVehicle(slot, slot % 2 == 0 ? 596 : 597));
    game.SetSiren(vehicles.back(), true);
  }
  auto drawAll = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      for (CVehicle* vehicle : vehicles) {
        // The host's own draw step records what it saw; only the plugin's part is counted.
        game.RawRender(vehicle);
      }
      game.Advance(16);
    }
  };
  drawAll(20);  // warm-up: the restore list reaches its working size

  // The test host's drawing records allocate; measure it alone first.
  const long before = allocations.load();
  drawAll(500);
  const long withPlugin = allocations.load() - before;
  bool patternedLit = false;  // the patterned model took part, not only the default one
  for (int frame = 0; frame < 10 && !patternedLit; ++frame, game.Advance(16)) {
    patternedLit = !game.Render(vehicles[1]).LitNodes().empty();
  }
  EXPECT_TRUE(patternedLit);

  session.Unload();
  game.CreatePools(8);
  for (std::uint32_t slot = 0; slot < 4; ++slot) vehicles[slot] = game.CreateVehicle(slot, slot % 2 == 0 ? 596 : 597);
  const long hostBefore = allocations.load();
  drawAll(500);
  const long hostAlone = allocations.load() - hostBefore;

  EXPECT_EQ(withPlugin, hostAlone) << "the plugin allocated " << (withPlugin - hostAlone) << " times in 2000 drawings";
  EXPECT_GT(game.lastDrawing.materials.size(), 0u);
}

}  // namespace
