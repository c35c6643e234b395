// Emergency lights end to end: the real plugin in the test host, driven through
// the host's real event sites, observed in what each drawing shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "lights/light_phases.hpp"
#include "light_nodes.hpp"
#include "plugin_session.hpp"

namespace {

using kestrune_test::FullModel;
using kestrune_test::kToggleKey;
using kestrune_test::ModelWith;
using kestrune_test::PluginSession;
using testhost::Drawing;
using testhost::Game;
using namespace kestrune_test::light_nodes;

using Phase = std::pair<std::string, std::uint32_t>;  // lit node ("" for none) and how long, ms
using Phases = std::vector<Phase>;

const std::vector<std::string> kSirenNodes = kestrune_test::SirenNodeNames();
const std::vector<std::string> kStrobeNodes = kestrune_test::StrobeNodeNames();

// Fixture for these tests: the plugin is loaded from one settings text, and the game clock moves
// only when a test sets or advances it. A drawing is therefore the sole moment at which keys,
// siren state and cycles are looked at, and phase lengths come out exact.
class Lights : public ::testing::Test {
 protected:
  explicit Lights(std::optional<std::string> ini = std::string(kestrune_test::kLightsIni)) : session(ini) {}

  void SetUp() override {
    ASSERT_TRUE(session.Load());
    // The pool must hold every slot the tests touch: the cycle table uses slots 0 to 7, one for
    // each case, and slot 5 serves as a vehicle that nobody spawned.
    game.CreatePools(8);
    // A clock well past 150 lets a test's first key press count, because the toggle spacing also
    // applies to the time since zero.
    game.SetClock(1000);
  }

  CVehicle* Spawn(std::uint32_t slot, const testhost::ModelSpec& spec, int model = 596) {
    // A model number keeps the spec it was first defined with; a later spawn with the same number
    // ignores `spec`. Tests that need other nodes or textures must pass a new number, while two
    // vehicles with one number share the model's materials.
    if (game.FindModel(model) == nullptr) game.DefineModel(model, spec);
    CVehicle* vehicle = game.CreateVehicle(slot, model);
    // The player becomes the driver here without leaving a vehicle spawned earlier. Tests with two
    // vehicles rely on this to press the key in either one; clear the driver with SetDriver where
    // only one may respond.
    game.PutPlayerIn(vehicle);
    return vehicle;
  }

  // Renders every `stepMs` for `totalMs`, starting now, and folds the lit
  // nodes among `nodes` into phases of equal content.
  Phases Drive(CVehicle* vehicle, std::uint32_t totalMs, const std::vector<std::string>& nodes,
               std::uint32_t stepMs = 10) {
    Phases phases;
    for (std::uint32_t t = 0; t < totalMs; t += stepMs) {
      const auto lit = game.Render(vehicle).LitNodes();
      std::string shown;
      // Names are joined in the order of `nodes`, so two nodes lit together give one fixed text
      // such as "a+b", and a dark drawing gives "". Lit nodes outside the list are not seen.
      for (const std::string& node : nodes) {
        if (lit.count(node)) shown += shown.empty() ? node : "+" + node;
      }
      if (phases.empty() || phases.back().first != shown) phases.emplace_back(shown, 0);
      // Each drawing stands for the step that follows it, so 15 equal drawings at 10 ms fold into
      // 150 ms. Lengths are multiples of `stepMs`.
      phases.back().second += stepMs;
      game.Advance(stepMs);
    }
    return phases;
  }

  // Switches the lights on with the key, then drives on; the first entry is
  // the drawing in which the key was accepted.
  Phases SwitchOnAndDrive(CVehicle* vehicle, std::uint32_t totalMs, const std::vector<std::string>& nodes) {
    testhost::SetKeyDown(kToggleKey, true);
    // The key is down for exactly one drawing; held longer, it would toggle again after 150 ms.
    Phases phases = Drive(vehicle, 10, nodes);
    testhost::SetKeyDown(kToggleKey, false);
    Phases rest = Drive(vehicle, totalMs, nodes);
    // Folding restarts with the second drive, so a phase that spans both is joined here. With
    // nothing lit at all, the two dark phases become one, which the pop below removes, and the
    // result is empty.
    if (!rest.empty() && rest.front().first == phases.back().first) {
      phases.back().second += rest.front().second;
      rest.erase(rest.begin());
    }
    phases.insert(phases.end(), rest.begin(), rest.end());
    phases.pop_back();  // the last phase is cut off by the end of the drive
    return phases;
  }

  // This is a real drawing, not a query: it steps cycles that are due, undoes the previous
  // drawing's changes and reads the keys.
  bool LightsShow(CVehicle* vehicle) { return !game.Render(vehicle).LitNodes().empty(); }

  PluginSession session;
  // A reference into `session`, which must stay declared above it so that it is constructed first.
  Game& game = session.game();
};

// --- Cycles ---

struct CycleCase {
  const char* what;
  // Only these nodes exist on the model. The phases below are what SwitchOnAndDrive returns for
  // them, without the final cut-off phase.
  std::vector<const char*> nodes;
  Phases siren;
  Phases strobe;
};

// A drawing shows the current node first and then steps the cycle if its phase is due. On
// switching on, the last step is long past, so the left node shows for one drawing (10 ms) and the
// next node follows for its full length. With 150 ms phases, the siren steps at 0 and the centre
// shows in the drawings from 10 to 150, which makes 15.
TEST_F(Lights, SirenAndStrobeCyclesFollowTheModelsNodes) {
  const Phases alternatingStrobes{Lit(kStrobeL, 10), Full(kStrobeR), Full(kStrobeL),
                                  Full(kStrobeR), Full(kStrobeL)};
  const CycleCase cases[] = {
      {"three siren_ nodes, 150 ms each",
       {kL.name, kC.name, kR.name, kStrobeL.name, kStrobeR.name},
       {Lit(kL, 10), Full(kC), Full(kR), Full(kL), Full(kC), Full(kR)},
       alternatingStrobes},
      {"three siren1_ nodes, 100 ms each",
       {kL1.name, kC1.name, kR1.name, kStrobeL.name, kStrobeR.name},
       {Lit(kL1, 10), Full(kC1), Full(kR1), Full(kL1), Full(kC1), Full(kR1), Full(kL1), Full(kC1), Full(kR1)},
       alternatingStrobes},
      {"mixed names keep their own lengths",
       {kL.name, kC1.name, kR.name},
       {Lit(kL, 10), Full(kC1), Full(kR), Full(kL), Full(kC1), Full(kR), Full(kL)},
       {}},
      {"first name wins over the second",
       {kL.name, kL1.name, kC.name, kR.name},
       {Lit(kL, 10), Full(kC), Full(kR), Full(kL), Full(kC), Full(kR)},
       {}},
      {"no centre node: left and right alternate",
       {kL.name, kR.name},
       {Lit(kL, 10), Full(kR), Full(kL), Full(kR), Full(kL), Full(kR)},
       {}},
      {"no right node: the cycle stalls at the right",
       {kL.name, kC.name},
       {Lit(kL, 10), Full(kC)},
       {}},
      {"no siren node: nothing, strobes still run",
       {kStrobeL.name, kStrobeR.name},
       {},
       alternatingStrobes},
      {"left strobe only: lit once, then stalled at the right",
       {kL.name, kC.name, kR.name, kStrobeL.name},
       {Lit(kL, 10), Full(kC), Full(kR), Full(kL), Full(kC), Full(kR)},
       {Lit(kStrobeL, 10)}},
  };
  int model = 700;
  std::uint32_t slot = 0;
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.what);
    testhost::ModelSpec spec;
    for (const char* node : c.nodes) spec.nodes.push_back(testhost::NodeSpec{node});
    // Each case takes a new model number, since Spawn would otherwise reuse the nodes of the case
    // before.
    CVehicle* vehicle = Spawn(slot++, spec, model++);

    // The whole window: a stalled or empty cycle's dark phase lasts to its
    // end and is cut off with it; a cycle that wrongly went on would show.
    EXPECT_EQ(SwitchOnAndDrive(vehicle, 900, kSirenNodes), c.siren);

    // The strobes are observed in a second run from a fresh start. Both waits of 200 ms exceed the
    // toggle spacing, and they leave the strobe's last step old enough for its left node to show
    // for just one drawing again.
    testhost::SetKeyDown(kToggleKey, true);  // off again
    game.Advance(200);
    game.Render(vehicle);
    testhost::SetKeyDown(kToggleKey, false);
    game.Advance(200);
    EXPECT_EQ(SwitchOnAndDrive(vehicle, 500, kStrobeNodes), c.strobe);
    game.DestroyVehicle(vehicle);
  }
}

TEST_F(Lights, LightsBackOnWithinAPhaseKeepTheLeftUntilThatPhaseIsDue) {
  CVehicle* vehicle = Spawn(0, FullModel());
  game.SetSiren(vehicle, true);
  game.Render(vehicle);  // on at 1000: both cycles step at once
  game.Advance(10);
  game.SetSiren(vehicle, false);
  game.Render(vehicle);  // off
  game.Advance(10);
  game.SetSiren(vehicle, true);  // on again 20 ms after the last steps
  // Switching on returns the cycle to the left but keeps the time of its last step, 1000. Left is
  // due at 1150, so it shows in the drawings from 1020 to 1150, which are 14, or 140 ms; the
  // centre then gets its full 150 ms.
  const Phases siren = Drive(vehicle, 300, kSirenNodes);
  EXPECT_EQ(siren.front(), Lit(kL, 140));
  EXPECT_EQ(siren.at(1), Lit(kC, 150));
}

TEST_F(Lights, AVehicleNotDrawnForAWhileShowsItsPhaseOnceThenSteps) {
  CVehicle* vehicle = Spawn(0, FullModel());
  SwitchOnAndDrive(vehicle, 40, kSirenNodes);  // now in the centre phase
  // Missed phases are not caught up. The first drawing after the gap still shows the centre and
  // steps once, counting the right phase from that drawing, however many phases would have fitted
  // into 5000 ms.
  game.Advance(5000);
  EXPECT_EQ(Drive(vehicle, 30, kSirenNodes),
            (Phases{Lit(kC, 10), Lit(kR, 20)}));
}

// --- Toggle control ---

TEST_F(Lights, OnlyThePlayerDrivingCanToggle) {
  CVehicle* vehicle = Spawn(0, FullModel());
  struct Seat {
    const char* who;
    const void* driver;
    bool playerExists;
    bool toggles;
  };
  // The seat that toggles comes last: until then the lights are off, so a lit node can only mean
  // that this press was accepted. The third seat checks that no driver and no player do not count
  // as a match.
  const Seat seats[] = {{"another actor drives, the player is a passenger", game.OtherActor(), true, false},
                        {"nobody drives, the player is on foot", nullptr, true, false},
                        {"nobody drives and there is no player", nullptr, false, false},
                        {"another actor drives and there is no player", game.OtherActor(), false, false},
                        {"the player drives", game.Player(), true, true}};
  for (const Seat& seat : seats) {
    SCOPED_TRACE(seat.who);
    game.SetPlayerExists(seat.playerExists);
    game.SetDriver(vehicle, seat.driver);
    // Long enough that the spacing between toggles cannot be what refuses a press.
    game.Advance(1000);
    EXPECT_EQ(!session.PressKeyAndRender(vehicle).LitNodes().empty(), seat.toggles);
  }
}

TEST_F(Lights, TogglesAreSpacedBy150msForAllVehicles) {
  CVehicle* first = Spawn(0, FullModel());
  CVehicle* second = Spawn(1, FullModel());
  game.PutPlayerIn(second);
  // The clock goes back to 100 because the spacing is measured from 0 until a first toggle is
  // accepted: 100 is too early, 150 is just enough.
  game.SetClock(100);
  EXPECT_FALSE(LightsShow(first));
  EXPECT_TRUE(session.PressKeyAndRender(first).LitNodes().empty()) << "not before the clock reaches 150";
  game.SetClock(150);
  EXPECT_FALSE(session.PressKeyAndRender(first).LitNodes().empty()) << "first press after load";

  game.Advance(100);
  // Still lit means the press was refused, as an accepted one would have switched the lights off.
  // The second vehicle starts dark, so for it a refused press shows as staying dark.
  EXPECT_FALSE(session.PressKeyAndRender(first).LitNodes().empty()) << "a press 100 ms later is ignored";
  EXPECT_TRUE(session.PressKeyAndRender(second).LitNodes().empty()) << "...by every vehicle";
  game.Advance(50);
  EXPECT_TRUE(session.PressKeyAndRender(first).LitNodes().empty()) << "150 ms after the first it counts";
}

TEST_F(Lights, AHeldKeyFlipsTheLightsEvery150ms) {
  CVehicle* vehicle = Spawn(0, FullModel());
  testhost::SetKeyDown(kToggleKey, true);
  std::vector<std::uint32_t> flips;
  bool on = false;
  for (std::uint32_t t = 0; t < 1000; t += 10) {
    const bool shows = LightsShow(vehicle);
    // Only changes are recorded. The first drawing accepts the key at once, and each later flip
    // falls on the drawing exactly 150 ms after the last, so the limit itself counts as elapsed.
    if (shows != on) flips.push_back(t);
    on = shows;
    game.Advance(10);
  }
  testhost::SetKeyDown(kToggleKey, false);
  EXPECT_EQ(flips, (std::vector<std::uint32_t>{0, 150, 300, 450, 600, 750, 900}));
}

TEST_F(Lights, TheSpacingSurvivesTheClockWrapping) {
  CVehicle* vehicle = Spawn(0, FullModel());
  // This is 50 ms before the counter returns to 0. Elapsed time has to be an unsigned difference
  // modulo 2^32: at clock 50 it is 100, at clock 100 it is 150.
  game.SetClock(0xFFFFFFFFu - 49);
  EXPECT_FALSE(session.PressKeyAndRender(vehicle).LitNodes().empty());
  game.SetClock(50);  // 100 ms later, past the wrap
  EXPECT_FALSE(session.PressKeyAndRender(vehicle).LitNodes().empty()) << "too soon: still on";
  game.SetClock(100);  // 150 ms later
  EXPECT_TRUE(session.PressKeyAndRender(vehicle).LitNodes().empty());
}

// --- The host's siren ---

TEST_F(Lights, TheHostSirenForcesTheLightsAndTakesThemAlongWhenItStops) {
  CVehicle* vehicle = Spawn(0, FullModel());
  game.SetSiren(vehicle, true);
  EXPECT_EQ(game.Render(vehicle).LitNodes(), (std::set<std::string>{kL.name, kStrobeL.name}));
  game.Advance(500);
  EXPECT_TRUE(!session.PressKeyAndRender(vehicle).LitNodes().empty()) << "the key is ignored while forced";
  game.Advance(500);
  game.SetSiren(vehicle, false);
  EXPECT_FALSE(LightsShow(vehicle)) << "off at the first drawing after the siren stops";
  game.Advance(500);
  EXPECT_FALSE(LightsShow(vehicle));
}

TEST_F(Lights, LightsSwitchedOnByKeyAreTakenOverByTheHostSiren) {
  CVehicle* vehicle = Spawn(0, FullModel());
  session.PressKeyAndRender(vehicle);
  game.Advance(40);
  // The press at 1000 showed the left nodes and stepped both cycles, so 40 ms later the centre
  // siren and right strobe are lit. That makes the restart at the left visible in the next
  // drawing, at the same clock time.
  EXPECT_EQ(game.Render(vehicle).LitNodes(), (std::set<std::string>{kC.name, kStrobeR.name}));
  game.SetSiren(vehicle, true);
  EXPECT_EQ(game.Render(vehicle).LitNodes(), (std::set<std::string>{kL.name, kStrobeL.name}))
      << "both cycles restart at the left";
  game.Advance(40);
  game.SetSiren(vehicle, false);
  EXPECT_FALSE(LightsShow(vehicle));
}

TEST_F(Lights, SirenStoppingAndAKeyInTheSameDrawingSwitchOffAndCountAsAToggle) {
  CVehicle* vehicle = Spawn(0, FullModel());
  game.SetSiren(vehicle, true);
  game.Render(vehicle);
  game.Advance(200);
  game.SetSiren(vehicle, false);
  // Dark alone would not tell whether the key was counted, since the siren's stop switches the
  // lights off anyway. The press 100 ms later does: it would light the vehicle had this one not
  // started the spacing at 1200. At 1350 a press counts again.
  EXPECT_TRUE(session.PressKeyAndRender(vehicle).LitNodes().empty());
  game.Advance(100);
  EXPECT_TRUE(session.PressKeyAndRender(vehicle).LitNodes().empty()) << "within 150 ms of that toggle";
  game.Advance(50);
  EXPECT_FALSE(session.PressKeyAndRender(vehicle).LitNodes().empty());
}

TEST_F(Lights, AModelWithoutBothLightTexturesNeverLights) {
  struct Case {
    const char* what;
    bool off, on;
  };
  const Case cases[] = {{"no lit texture", true, false}, {"no light texture", false, true}, {"neither", false, false}};
  int model = 800;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVehicle* vehicle = Spawn(0, ModelWith({kL.name, kC.name, kR.name, kStrobeL.name}, c.off, c.on), model++);
    const auto before = game.MaterialWords();
    game.Advance(1000);
    EXPECT_TRUE(session.PressKeyAndRender(vehicle).LitNodes().empty());
    game.SetSiren(vehicle, true);
    EXPECT_TRUE(game.Render(vehicle).LitNodes().empty());
    // The materials must be untouched as well, not merely show no lit node.
    EXPECT_EQ(game.MaterialWords(), before);
    game.DestroyVehicle(vehicle);
  }
}

// --- Material highlight and its undo ---

TEST_F(Lights, OnlyLightMaterialsOfTheLitNodesChangeAndAllComeBackBitForBit) {
  testhost::ModelSpec spec = FullModel();
  // The left siren node gets two geometries with three light materials and one other between them,
  // so the switch has to reach past the first geometry and past a material that is no light. The
  // chassis carries the light texture too but is no light node, and must keep it.
  spec.nodes[0].geometries = {{testhost::Shows::OffTexture, testhost::Shows::Other, testhost::Shows::OffTexture},
                              {testhost::Shows::OffTexture}};
  spec.nodes.push_back(testhost::NodeSpec{"chassis", {{testhost::Shows::OffTexture, testhost::Shows::Other}}});
  CVehicle* vehicle = Spawn(0, spec);
  testhost::Model& model = *game.ModelOf(vehicle);
  // Ambient values that are no ordinary floats must come back as the same bits.
  const std::uint32_t oddAmbients[] = {0x7FC00001, 0xFFFFFFFF, 0x00000001, 0x80000000, 0x7F800000};
  // These are two NaNs, the smallest denormal, negative zero and infinity. A comparison as floats
  // would miss a change of zero's sign and fail on NaN, so the words are compared.
  for (std::size_t i = 0; i < model.materials.size(); ++i) model.materials[i]->ambient = oddAmbients[i % 5];
  const auto before = game.MaterialWords();

  const Drawing drawing = session.PressKeyAndRender(vehicle);
  EXPECT_EQ(drawing.LitNodes(), (std::set<std::string>{kL.name, kStrobeL.name}));
  // Makes sure the snapshot really holds texture words; otherwise the final comparison could pass
  // without having checked them.
  ASSERT_NE(std::find(before.begin(), before.end(), model.OffWord()), before.end());
  int switched = 0;
  for (const auto& state : drawing.materials) {
    const bool light = state.node == kL.name || state.node == kStrobeL.name;
    if (light && state.texture == model.OnWord()) {
      ++switched;
      EXPECT_EQ(state.ambient, 0x42C80000u) << "ambient 100.0";
    } else {
      EXPECT_NE(state.texture, model.OnWord());
      EXPECT_NE(state.ambient, 0x42C80000u);
    }
  }
  EXPECT_EQ(switched, 4) << "three light materials on siren_l, one on strobelight_l";

  // A drawing's changes stay in place until the next one begins. Slot 5 has no health, so drawing
  // it undoes them and lights nothing new.
  game.SetHealth(game.VehicleAt(5), 0.0f);
  game.Render(game.VehicleAt(5));  // any next drawing undoes first
  EXPECT_EQ(game.MaterialWords(), before);
}

TEST_F(Lights, AMaterialOnASirenAndAStrobeNodeIsSwitchedAndSavedOnce) {
  CVehicle* vehicle = Spawn(0, FullModel());
  // One material now belongs to two nodes that are lit in the same drawing, so it is reached
  // twice.
  game.ShareMaterial(596, kL.name, kStrobeL.name);
  const auto before = game.MaterialWords();
  const Drawing drawing = session.PressKeyAndRender(vehicle);
  EXPECT_EQ(drawing.LitNodes(), (std::set<std::string>{kL.name, kStrobeL.name}));
  game.SetHealth(game.VehicleAt(5), 0.0f);
  game.Render(game.VehicleAt(5));
  EXPECT_EQ(game.MaterialWords(), before) << "saved twice, the second save would keep it lit";
}

TEST_F(Lights, TwoVehiclesOfOneModelEachShowOnlyTheirOwnPhase) {
  CVehicle* first = Spawn(0, FullModel());
  CVehicle* second = Spawn(1, FullModel());
  session.PressKeyAndRender(first);
  game.Advance(10);
  EXPECT_EQ(game.Render(first).LitNodes(), (std::set<std::string>{kC.name, kStrobeR.name}));
  // Takes the player out of the first vehicle, so that the coming press concerns the second alone.
  game.SetDriver(first, nullptr);
  game.PutPlayerIn(second);
  game.Advance(200);
  // The second vehicle's first lit drawing shows its left nodes only, on the same materials.
  EXPECT_EQ(session.PressKeyAndRender(second).LitNodes(), (std::set<std::string>{kL.name, kStrobeL.name}));
  // Last drawn at 1010, the first vehicle still shows that phase at 1210, unaffected by the second
  // vehicle's left nodes on the shared materials.
  EXPECT_EQ(game.Render(first).LitNodes(), (std::set<std::string>{kC.name, kStrobeR.name}));
}

TEST_F(Lights, ADeadVehicleOnlyUndoes) {
  CVehicle* vehicle = Spawn(0, FullModel());
  CVehicle* other = Spawn(1, FullModel());
  session.PressKeyAndRender(vehicle);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN has to count as dead although it is neither below nor equal to zero, so the rule must be
  // that only health above zero is alive.
  for (float health : {0.0f, -0.0f, -5.0f, nan}) {
    SCOPED_TRACE(health);
    game.SetHealth(vehicle, 1000.0f);
    game.Advance(10);
    // Each round begins lit, so the dark drawing after it comes from the health and not from
    // lights that were already off.
    ASSERT_FALSE(game.Render(vehicle).LitNodes().empty());
    game.SetHealth(vehicle, health);
    const Drawing drawing = session.PressKeyAndRender(vehicle);
    EXPECT_TRUE(drawing.LitNodes().empty());
    // This vehicle's lights were never switched on, so a lit node here could only be left over on
    // the materials both share.
    EXPECT_TRUE(game.Render(other).LitNodes().empty()) << "nothing stays switched from before";
  }
  game.SetHealth(vehicle, 1000.0f);
  game.Advance(10);
  EXPECT_FALSE(game.Render(vehicle).LitNodes().empty()) << "alive again, its lights still on";
}

TEST_F(Lights, ChangesAreUndoneBeforeTheHostDestroysTheVehicleDrawnLast) {
  CVehicle* vehicle = Spawn(0, FullModel());
  const auto before = game.MaterialWords();
  EXPECT_FALSE(session.PressKeyAndRender(vehicle).LitNodes().empty());
  // Confirms that a change is still outstanding; without one, the check at destruction would prove
  // nothing.
  ASSERT_NE(game.MaterialWords(), before);
  game.DestroyVehicle(vehicle);
  EXPECT_EQ(game.materialWordsAtDestruction, before);
}

TEST_F(Lights, ChangesAreUndoneBeforeTheHostSetsAModelOnTheVehicleDrawnLast) {
  CVehicle* vehicle = Spawn(0, FullModel());
  game.DefineModel(597, FullModel());
  const auto before = game.MaterialWords();
  EXPECT_FALSE(session.PressKeyAndRender(vehicle).LitNodes().empty());
  ASSERT_NE(game.MaterialWords(), before);
  // The call has to pass through the plugin unchanged: the host's own result comes back and the
  // host receives the model number it was given.
  EXPECT_EQ(game.SetModel(vehicle, 597), Game::kModelSetResult);
  EXPECT_EQ(game.materialWordsAtModelSet, before) << "the old model's materials are back before the host lets them go";
  EXPECT_EQ(game.lastModelArgument, 597);
  EXPECT_EQ(game.MaterialWords(), before);
}

class LightsSwitchedOff : public Lights {
 protected:
  // The toggle key is set and the emergency lights setting is left out, so a dark vehicle is due
  // to the missing switch and not to a missing key.
  LightsSwitchedOff() : Lights(std::string("[Commands]\nEnableEmergencyLights=0x56\n[Settings]\nLog=0\n")) {}
};

TEST_F(LightsSwitchedOff, NothingEverLightsWithoutTheMasterSwitch) {
  CVehicle* vehicle = Spawn(0, FullModel());
  const auto before = game.MaterialWords();
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(session.PressKeyAndRender(vehicle).LitNodes().empty());
    // Presses 200 ms apart all clear the toggle spacing, so none of them is refused merely for
    // coming too soon.
    game.Advance(200);
  }
  game.SetSiren(vehicle, true);
  EXPECT_TRUE(game.Render(vehicle).LitNodes().empty());
  EXPECT_EQ(game.MaterialWords(), before);
}

}  // namespace
