// A roof bar inside the body mesh, its halves made "siren_l" and "siren_r"
// by the mend: the real plugin in the test host then switches the new
// atomics' materials, and nothing else of the car, at their instants.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mend/mend.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"
#include "modelfile/tests/roof_bar_car.hpp"
#include "testhost/game.hpp"
#include "testhost/session.hpp"
#include "verdict/host_model.hpp"

namespace {

namespace w = modelfile::testing;

TEST(PiecesInThePlugin, TheRoofBarsHalvesAloneSwitchAtTheirInstants) {
  const std::string model = w::WriteModel(modelfile::tests::RoofBarCar());
  const std::string dictionary = w::Serialize(w::PcDictionaryChunk({"body", "vehiclegrunge256"}));
  mend::Choices choices;
  choices.pieceNodes = {{"siren_l", {"chassis/1/0/left"}}, {"siren_r", {"chassis/1/0/right"}}};
  check::CheckOptions options;
  options.drive = false;
  const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", choices, options);
  ASSERT_EQ(mended.errors, std::vector<std::string>{});
  ASSERT_TRUE(mended.Offered());

  const auto read = modelfile::ReadModel(mended.model, "car.dff");
  const auto textures = modelfile::ReadDictionary(mended.dictionary, "car.txd");
  ASSERT_TRUE(std::holds_alternative<modelfile::Model>(read));
  ASSERT_TRUE(std::holds_alternative<modelfile::Dictionary>(textures));
  const modelfile::Model& car = std::get<modelfile::Model>(read);
  // The new atomics, each under its own new frame: the only objects those frames have.
  ASSERT_EQ(car.atomics.size(), 4u);
  EXPECT_EQ(car.frames[car.atomics[2].frame].name, "siren_l");
  EXPECT_EQ(car.frames[car.atomics[3].frame].name, "siren_r");

  testhost::PluginSession session(KESTRUNE_PLUGIN, std::string("[Settings]\nEmergencyLights = 1\n"));
  std::string reason;
  ASSERT_TRUE(session.TryLoad(&reason)) << reason;
  testhost::Game& game = session.game();
  game.CreatePools();
  constexpr int kModel = 400;
  game.DefineModel(kModel, verdict::HostModelOf(car, std::get<modelfile::Dictionary>(textures)));
  CVehicle* vehicle = game.CreateVehicle(0, kModel);
  game.PutPlayerIn(vehicle);

  // Every 10 ms of host clock, the materials that show the lit texture,
  // by the node whose objects hold them.
  game.SetClock(1000);
  game.SetSiren(vehicle, true);
  std::vector<std::pair<std::uint32_t, std::multiset<std::string>>> seen;
  for (std::uint32_t ms = 1000; ms <= 2200; ms += 10) {
    game.SetClock(ms);
    const testhost::Drawing drawing = game.Render(vehicle);
    std::multiset<std::string> lit;
    for (const testhost::MaterialState& state : drawing.materials) {
      if (state.texture == drawing.onWord && !state.litWhenMade) lit.insert(state.node);
    }
    if (seen.empty() || seen.back().second != lit) seen.emplace_back(ms, lit);
  }
  session.Unload();

  // One material at a time, the left half's, then the right half's: the
  // default cycle without a centre node, 150 ms a phase. Switched on this
  // late in the game's clock, the first phase is cut to one drawing.
  std::vector<std::pair<std::uint32_t, std::string>> phases;
  for (const auto& [ms, lit] : seen) {
    std::string shown;
    for (const std::string& node : lit) shown += (shown.empty() ? "" : "+") + node;
    phases.emplace_back(ms, shown);
  }
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {
      {1000, "siren_l"}, {1010, "siren_r"}, {1160, "siren_l"}, {1310, "siren_r"}, {1460, "siren_l"},
      {1610, "siren_r"}, {1760, "siren_l"}, {1910, "siren_r"}, {2060, "siren_l"}};
  EXPECT_EQ(phases, expected);
}

}  // namespace
