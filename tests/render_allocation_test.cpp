// Drawing lit vehicles in steady state allocates nothing on the heap: every
// heap call of the real plugin is counted by the test host while it draws.
// Every one of those drawings is checked for what the plugin switched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin_heap.hpp"
#include "plugin_session.hpp"

namespace {

using testhost::Drawing;
using testhost::Material;
using testhost::Shows;

constexpr std::uint32_t kLitAmbient = 0x42C80000;  // 100.0

// The words of every material before anything was lit.
using Words = std::map<const Material*, std::pair<std::uint32_t, std::uint32_t>>;

Words WordsOf(const testhost::Model& model) {
  Words words;
  for (const auto& material : model.materials) words[material.get()] = {material->texture, material->ambient};
  return words;
}

// What is wrong with a drawing, or "" when it shows exactly the plugin's work:
// every light material of a lit node on the lit texture with ambient 100.0,
// every other material as it was, and at most one siren and one strobe node lit.
std::string FaultIn(const Drawing& drawing, const testhost::Model& model, const Words& original) {
  const std::set<std::string> lit = drawing.LitNodes();
  const std::vector<std::string> sirens = kestrune_test::SirenNodeNames();
  const std::vector<std::string> strobes = kestrune_test::StrobeNodeNames();
  int litSirens = 0, litStrobes = 0;
  for (const std::string& node : lit) {
    litSirens += std::count(sirens.begin(), sirens.end(), node) > 0;
    litStrobes += std::count(strobes.begin(), strobes.end(), node) > 0;
  }
  if (litSirens > 1 || litStrobes > 1 || litSirens + litStrobes != static_cast<int>(lit.size())) {
    return "lit nodes: " + kestrune_test::Shown(drawing, sirens) + " / " + kestrune_test::Shown(drawing, strobes);
  }
  for (const testhost::MaterialState& state : drawing.materials) {
    const auto [texture, ambient] = original.at(state.material);
    const bool switched = texture == model.OffWord() && lit.count(state.node) > 0;
    const std::uint32_t wantTexture = switched ? model.OnWord() : texture;
    const std::uint32_t wantAmbient = switched ? kLitAmbient : ambient;
    if (state.texture != wantTexture || state.ambient != wantAmbient) {
      return "a material of " + state.node + (switched ? " is not lit" : " changed");
    }
  }
  return "";
}

TEST(RenderAllocations, SteadyDrawingOfLitVehiclesAllocatesNothing) {
  // Model 597 runs patterns of its own, chosen when it gets its model. A
  // reload key is given, and never pressed: a drawing without a reload.
  kestrune_test::PluginSession session(std::string(kestrune_test::kLightsIni) + "[Commands]\nReloadSettings = 0x52\n" +
                                       "[Model 597]\nSirenPattern = l80 -40 l80 -40 r80 -40 r80 -40\n"
                                       "StrobePattern = l50 -50 r50 -50\n");
  ASSERT_TRUE(session.Load());
  testhost::Game& game = session.game();
  game.CreatePools(8);
  testhost::ModelSpec spec = kestrune_test::FullModel();
  for (auto& node : spec.nodes) {
    node.geometries = {{Shows::OffTexture, Shows::OffTexture}, {Shows::OffTexture, Shows::Other}};
  }
  // Ambients that are no ordinary floats must come back as the same bits.
  const std::uint32_t oddAmbients[] = {0x7FC00001, 0x7F800001, 0xFFFFFFFF, 0x00000001, 0x80000000, 0x3F800000};
  std::map<int, Words> original;
  for (int index : {596, 597}) {
    testhost::Model& model = game.DefineModel(index, spec);
    for (std::size_t i = 0; i < model.materials.size(); ++i) model.materials[i]->ambient = oddAmbients[i % 6];
    original[index] = WordsOf(model);
  }
  const auto before = game.MaterialWords();
  game.SetClock(1000);
  const long beforeCreation = testhost::PluginHeapCountsNow().allocations;
  std::vector<CVehicle*> vehicles;
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    vehicles.push_back(game.CreateVehicle(slot, slot % 2 == 0 ? 596 : 597));
    game.SetSiren(vehicles.back(), true);
  }
  ASSERT_GE(testhost::PluginHeapCountsNow().allocations - beforeCreation, 4)
      << "the test host does not see the plugin's heap: each vehicle's record is an allocation";

  // Checked between drawings: the test's own allocations are not the plugin's.
  const std::vector<std::string> sirens = kestrune_test::SirenNodeNames();
  const std::vector<std::string> strobes = kestrune_test::StrobeNodeNames();
  std::map<int, int> litDrawings, darkDrawings, fullDrawings;
  int faulty = 0;
  std::string firstFault;
  auto drawAll = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      for (CVehicle* vehicle : vehicles) {
        game.RawRender(vehicle);
        const testhost::Model& model = *game.ModelOf(vehicle);
        const int other = model.index == 596 ? 597 : 596;
        std::string fault = FaultIn(game.lastDrawing, model, original[model.index]);
        if (fault.empty() && WordsOf(*game.FindModel(other)) != original[other]) {
          fault = "the vehicle drawn before is still lit";
        }
        if (!fault.empty() && faulty++ == 0) firstFault = "at " + std::to_string(game.Clock()) + " ms: " + fault;
        const bool siren = !kestrune_test::Shown(game.lastDrawing, sirens).empty();
        const bool strobe = !kestrune_test::Shown(game.lastDrawing, strobes).empty();
        ++(siren || strobe ? litDrawings : darkDrawings)[model.index];
        fullDrawings[model.index] += siren && strobe;
      }
      game.Advance(16);
    }
  };
  drawAll(20);  // warm-up: the restore list reaches its working size

  const testhost::PluginHeapCounts beforeDrawing = testhost::PluginHeapCountsNow();
  drawAll(500);
  const testhost::PluginHeapCounts afterDrawing = testhost::PluginHeapCountsNow();
  EXPECT_EQ(afterDrawing.allocations - beforeDrawing.allocations, 0) << "allocations by the plugin in 2000 drawings";
  EXPECT_EQ(afterDrawing.releases - beforeDrawing.releases, 0) << "releases by the plugin in 2000 drawings";

  EXPECT_EQ(faulty, 0) << firstFault;
  EXPECT_EQ(fullDrawings[596], 1040) << "the default cycles always show a siren and a strobe node";
  EXPECT_GT(litDrawings[597], 0) << "the patterned model took part, not only the default one";
  EXPECT_GT(darkDrawings[597], 0) << "its patterns' dark phases";

  game.SetHealth(game.VehicleAt(5), 0.0f);
  game.Render(game.VehicleAt(5));  // any next drawing undoes first
  EXPECT_EQ(game.MaterialWords(), before) << "every word back, bit for bit";
}

}  // namespace
