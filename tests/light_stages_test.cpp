// Light stages end to end: the real plugin in the test host, loaded with
// staged model sections and a stage key in its "Kestrune.ini", observed in
// what each drawing shows and in the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "light_nodes.hpp"
#include "plugin_session.hpp"

namespace {

using kestrune_test::FoldPhases;
using kestrune_test::FullModel;
using kestrune_test::kToggleKey;
using kestrune_test::LitPhase;
using kestrune_test::LoggedRun;
using kestrune_test::PluginSession;
using kestrune_test::ReadFile;
using kestrune_test::Shown;
using kestrune_test::TempFolder;
using testhost::Game;
using namespace kestrune_test::light_nodes;

using Phases = std::vector<LitPhase>;

constexpr int kStageKey = 0x4E;
const std::string kCommands = "[Commands]\nEnableEmergencyLights=0x56\n";
const std::string kStageKeyLine = "NextLightStage=0x4E\n";
const std::string kLightsOn = "[Settings]\nEmergencyLights=1\nLog=1\n";
const std::vector<std::string> kSirenNodes = kestrune_test::SirenNodeNames();
const std::vector<std::string> kStrobeNodes = kestrune_test::StrobeNodeNames();
const std::vector<std::string> kAllNodes = [] {
  std::vector<std::string> all = kSirenNodes;
  all.insert(all.end(), kStrobeNodes.begin(), kStrobeNodes.end());
  return all;
}();

// Four stages that each hold one node lit throughout, so that a drawing
// shows which stage runs: left, centre, right siren, then the left strobe.
const std::string kSignalStages =
    "[Model 596]\n"
    "SirenPattern = l10000\nStrobePattern = -10000\n"
    "SirenPattern2 = c10000\nStrobePattern2 = -10000\n"
    "SirenPattern3 = r10000\nStrobePattern3 = -10000\n"
    "SirenPattern4 = -10000\nStrobePattern4 = l10000\n";
const LitPhase kStage1 = Lit(kL, 0), kStage2 = Lit(kC, 0), kStage3 = Lit(kR, 0), kStage4 = Lit(kStrobeL, 0);

// A signal stage shown for `ms`.
LitPhase For(const LitPhase& stage, std::uint32_t ms) { return {stage.first, ms}; }

// A key held down in the drawings from `from` up to `until` (ms from the start
// of a drive); a tap is one drawing long.
struct Press {
  int key;
  std::uint32_t from, until;
};
Press Tap(int key, std::uint32_t at) { return {key, at, at + 1}; }

// The plugin loaded with the lights on and the log on, `settings` after
// them; run from a current folder of its own, where the log goes.
class StageRun : public LoggedRun {
 public:
  explicit StageRun(const std::string& settings) : LoggedRun(kLightsOn + settings) {}

  CVehicle* Spawn(std::uint32_t slot, int model) { return LoggedRun::Spawn(slot, model, FullModel()); }

  // Draws the vehicle every `stepMs` for `ms` with the keys held as `presses`
  // say; what each drawing showed of `nodes`.
  std::vector<std::string> Drive(CVehicle* vehicle, std::uint32_t ms, const std::vector<Press>& presses,
                                 const std::vector<std::string>& nodes, std::uint32_t stepMs = 10) {
    std::vector<std::string> shown;
    for (std::uint32_t t = 0; t < ms; t += stepMs) {
      for (const Press& press : presses) testhost::SetKeyDown(press.key, false);
      for (const Press& press : presses) {
        if (t >= press.from && t < press.until) testhost::SetKeyDown(press.key, true);
      }
      shown.push_back(Shown(game().Render(vehicle), nodes));
      for (const Press& press : presses) testhost::SetKeyDown(press.key, false);
      game().Advance(stepMs);
    }
    return shown;
  }

  // The stage a vehicle of the signal stages shows now, as its lit phase.
  std::string SignalNow(CVehicle* vehicle) { return Drive(vehicle, 10, {}, kAllNodes).front(); }
};

// Drawings `from` ms on, folded 10 ms apart.
Phases FoldFrom(const std::vector<std::string>& shown, std::uint32_t from) {
  return FoldPhases(std::vector<std::string>(shown.begin() + from / 10, shown.end()), 10);
}

const std::string kThreeStages =
    "[Model 596]\n"
    "SirenPattern = l200 r200\n"
    "SirenPattern2 = l80 -40 r80 -40\nStrobePattern2 = l50 -50\n"
    "StrobePattern3 = r300 -100\n";

TEST(LightStages, EachStageShowsItsPhasesFromThePressOn) {
  struct Case {
    const char* what;
    int presses;
    Phases siren, strobe;
  };
  const auto repeat = [](const Phases& phases, std::size_t total) {
    Phases all;
    while (all.size() < total) all.push_back(phases[all.size() % phases.size()]);
    return all;
  };
  const Case cases[] = {
      {"stage 1: the wig-wag, default strobes from switching on", 0,
       {Lit(kL, 200), Lit(kR, 200), Lit(kL, 200), Lit(kR, 200)},
       repeat({Full(kStrobeR), Full(kStrobeL)}, 8)},
      {"stage 2: both parts patterned, each first phase whole", 1,
       repeat({Lit(kL, 80), Dark(40), Lit(kR, 80), Dark(40)}, 14), repeat({Lit(kStrobeL, 50), Dark(50)}, 17)},
      // The default siren keeps its step time, as at switching on: its first
      // phase ends 150 ms after stage 2's last step, 80 ms before the press.
      {"stage 3: the default siren, the strobe pattern", 2,
       {Lit(kL, 80), Full(kC), Full(kR), Full(kL), Full(kC), Full(kR)},
       {Lit(kStrobeR, 300), Dark(100), Lit(kStrobeR, 300), Dark(100)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool siren : {true, false}) {
      StageRun run(kCommands + kStageKeyLine + kThreeStages);
      CVehicle* vehicle = run.Spawn(0, 596);
      std::vector<Press> keys{Tap(kToggleKey, 0)};
      for (int k = 1; k <= c.presses; ++k) keys.push_back(Tap(kStageKey, 200u * static_cast<std::uint32_t>(k)));
      const std::uint32_t from = 200u * static_cast<std::uint32_t>(c.presses);
      const std::vector<std::string> shown = run.Drive(vehicle, from + 900, keys, siren ? kSirenNodes : kStrobeNodes);
      Phases seen = FoldFrom(shown, from);
      seen.pop_back();  // cut off by the end of the drive
      if (c.presses == 0 && !siren) seen.erase(seen.begin());  // the one-drawing left strobe of switching on
      EXPECT_EQ(seen, siren ? c.siren : c.strobe) << (siren ? "sirens" : "strobes");
    }
  }
}

// Stage presses 300 ms apart with the lights on; what the 300 ms after
// switching on and after each press showed.
std::vector<Phases> StagesStepped(StageRun& run, CVehicle* vehicle, int presses) {
  std::vector<Press> keys{Tap(kToggleKey, 0)};
  for (int k = 1; k <= presses; ++k) keys.push_back(Tap(kStageKey, 300u * static_cast<std::uint32_t>(k)));
  const std::uint32_t total = 300u * static_cast<std::uint32_t>(presses + 1);
  const std::vector<std::string> shown = run.Drive(vehicle, total, keys, kAllNodes);
  std::vector<Phases> windows;
  for (std::uint32_t from = 0; from < total; from += 300) {
    const auto first = shown.begin() + from / 10;
    windows.push_back(FoldPhases(std::vector<std::string>(first, first + 30), 10));
  }
  return windows;
}

TEST(LightStages, StagesFollowTheirNumbersAndWrapAfterTheLast) {
  // Siren patterns told apart in 300 ms, each starting over at its press.
  const std::string patterns[] = {"l200 r200", "c100 -50", "r60 -60", "l30 c30 r30"};
  const Phases shown[] = {
      {Lit(kL, 200), Lit(kR, 100)},
      {Lit(kC, 100), Dark(50), Lit(kC, 100), Dark(50)},
      {Lit(kR, 60), Dark(60), Lit(kR, 60), Dark(60), Lit(kR, 60)},
      {Lit(kL, 30), Lit(kC, 30), Lit(kR, 30), Lit(kL, 30), Lit(kC, 30), Lit(kR, 30), Lit(kL, 30), Lit(kC, 30),
       Lit(kR, 30), Lit(kL, 30)},
  };
  // The strobes stay dark in every stage, so that only the sirens show.
  const auto stage = [&](int number, int pattern) {
    const std::string suffix = number == 1 ? "" : std::to_string(number);
    return "SirenPattern" + suffix + " = " + patterns[pattern] + "\nStrobePattern" + suffix + " = -1000\n";
  };
  struct Case {
    const char* what;
    std::string section;
    std::vector<int> stages;  // the pattern shown after switching on and after each press
  };
  const Case cases[] = {
      {"two stages", stage(1, 0) + stage(2, 1), {0, 1, 0, 1}},
      {"four stages", stage(1, 0) + stage(2, 1) + stage(3, 2) + stage(4, 3), {0, 1, 2, 3, 0}},
      {"a gap is skipped: stages 1 and 3", stage(1, 0) + stage(3, 2), {0, 2, 0}},
      {"stage 2 unreadable: 3 follows 1", stage(1, 0) + "SirenPattern2 = x100\n" + stage(3, 2), {0, 2, 0}},
      {"stage 1 without patterns runs the default cycles and still counts",
       "SirenPattern2 = c100 -50\nStrobePattern2 = -1000\n", {-1, 1, -1}},
      {"numbers other than 2 to 4 are no stages",
       stage(1, 0) + "SirenPattern1 = c100 -50\nSirenPattern5 = c100 -50\nSirenPattern02 = c100 -50\n" + stage(2, 2),
       {0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageRun run(kCommands + kStageKeyLine + "[Model 596]\n" + c.section);
    CVehicle* vehicle = run.Spawn(0, 596);
    const std::vector<Phases> windows = StagesStepped(run, vehicle, static_cast<int>(c.stages.size()) - 1);
    for (std::size_t k = 0; k < c.stages.size(); ++k) {
      SCOPED_TRACE("window " + std::to_string(k));
      if (c.stages[k] < 0) {
        // The default cycles: left siren and left strobe first, both nodes of a part in turn.
        ASSERT_FALSE(windows[k].empty());
        EXPECT_NE(windows[k].front().first.find(kL.name), std::string::npos) << windows[k].front().first;
        continue;
      }
      EXPECT_EQ(windows[k], shown[c.stages[k]]);
    }
  }
}

TEST(LightStages, AChangeStartsBothPartsOverAsSwitchingOnDoes) {
  struct Case {
    const char* what;
    std::string section;
    std::uint32_t pressAt;
    Phases siren, strobe;  // from the press, 400 ms
  };
  const Case cases[] = {
      // Unchanged, the siren would show its right phase until 400 ms.
      {"the same patterns in both stages start from their first phase",
       "SirenPattern = l200 r200\nStrobePattern = l50 -50\nSirenPattern2 = l200 r200\nStrobePattern2 = l50 -50\n",
       250,
       {Lit(kL, 200), Lit(kR, 200)},
       {Lit(kStrobeL, 50), Dark(50), Lit(kStrobeL, 50), Dark(50), Lit(kStrobeL, 50), Dark(50), Lit(kStrobeL, 50),
        Dark(50)}},
      // Unchanged, the default strobe would show its right node until 300 ms.
      // Back at the left it keeps its step time (200 ms), as at switching on.
      {"default parts go back to their left node",
       "SirenPattern2 = l200 r200\n",
       250,
       {Lit(kL, 200), Lit(kR, 200)},
       {Lit(kStrobeL, 60), Full(kStrobeR), Full(kStrobeL), Full(kStrobeR), Lit(kStrobeL, 40)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool siren : {true, false}) {
      StageRun run(kCommands + kStageKeyLine + "[Model 596]\n" + c.section);
      CVehicle* vehicle = run.Spawn(0, 596);
      const std::vector<std::string> shown = run.Drive(vehicle, c.pressAt + 400,
                                                       {Tap(kToggleKey, 0), Tap(kStageKey, c.pressAt)},
                                                       siren ? kSirenNodes : kStrobeNodes);
      EXPECT_EQ(FoldFrom(shown, c.pressAt), siren ? c.siren : c.strobe) << (siren ? "sirens" : "strobes");
    }
  }
}

TEST(LightStages, AHeldKeyStepsAtMostOncePer150MsApartFromTheToggle) {
  struct Case {
    const char* what;
    std::vector<Press> presses;
    std::uint32_t stepMs;  // between drawings
    std::uint32_t ms;
    Phases shown;
  };
  const Case cases[] = {
      {"held for 700 ms, drawn every 10 ms",
       {Tap(kToggleKey, 0), {kStageKey, 100, 800}},
       10,
       900,
       {For(kStage1, 100), For(kStage2, 150), For(kStage3, 150), For(kStage4, 150), For(kStage1, 150),
        For(kStage2, 200)}},
      {"held, drawn every 40 ms: the first drawing at or after 150 ms",
       {Tap(kToggleKey, 0), {kStageKey, 120, 800}},
       40,
       840,
       {For(kStage1, 120), For(kStage2, 160), For(kStage3, 160), For(kStage4, 160), For(kStage1, 160),
        For(kStage2, 80)}},
      // A shared spacing would refuse the stage key 100 ms after the toggle,
      // and the toggle 60 ms after the stage key.
      {"the stage key 100 ms after switching on, the toggle 60 ms after it",
       {Tap(kToggleKey, 0), Tap(kStageKey, 100), Tap(kToggleKey, 160)},
       10,
       250,
       {For(kStage1, 100), For(kStage2, 60), Dark(90)}},
      {"both keys in one drawing: on, then a step",
       {Tap(kToggleKey, 0), Tap(kStageKey, 0)},
       10,
       100,
       {For(kStage2, 100)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageRun run(kCommands + kStageKeyLine + kSignalStages);
    CVehicle* vehicle = run.Spawn(0, 596);
    EXPECT_EQ(FoldPhases(run.Drive(vehicle, c.ms, c.presses, kAllNodes, c.stepMs), c.stepMs), c.shown);
  }
}

TEST(LightStages, PressesThatDoNothing) {
  struct Case {
    const char* what;
    std::string settings;
    int model;
    // Done to the player's vehicle before the lights go on by the toggle and
    // the stage key is pressed; a drawn vehicle, lights on, for `press`.
    void (*before)(StageRun& run, CVehicle* vehicle);
    bool pressWhileOff;  // the stage key is pressed before the lights go on
    std::string shownAfter;
  };
  const auto nothing = [](StageRun&, CVehicle*) {};
  const std::string withKey = kCommands + kStageKeyLine;
  const Case cases[] = {
      {"while the lights are off", withKey + kSignalStages, 596, nothing, true, kStage1.first},
      {"another actor drives", withKey + kSignalStages, 596,
       [](StageRun& run, CVehicle* vehicle) { run.game().SetDriver(vehicle, run.game().OtherActor()); }, false,
       kStage1.first},
      {"nobody drives", withKey + kSignalStages, 596,
       [](StageRun& run, CVehicle* vehicle) { run.game().SetDriver(vehicle, nullptr); }, false, kStage1.first},
      {"a model with one stage", withKey + "[Model 596]\nSirenPattern = c10000\nStrobePattern = -10000\n", 596, nothing,
       false, kC.name},
      {"a model with stages in another model's section", withKey + kSignalStages, 597, nothing, false, ""},
      {"no stage key in the settings", kCommands + kSignalStages, 596, nothing, false, kStage1.first},
      {"a stage key of 0", kCommands + "NextLightStage=0\n" + kSignalStages, 596, nothing, false, kStage1.first},
      {"a stage key that is no number", kCommands + "NextLightStage=N\n" + kSignalStages, 596, nothing, false,
       kStage1.first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageRun run(c.settings);
    CVehicle* vehicle = run.Spawn(0, c.model);
    c.before(run, vehicle);
    const int key = c.settings.find("NextLightStage=0\n") != std::string::npos ? 0 : kStageKey;
    // Off: pressed twice, then switched on. On: by the host's siren, which needs no driver.
    if (!c.pressWhileOff) run.game().SetSiren(vehicle, true);
    const std::vector<Press> presses = c.pressWhileOff
                                           ? std::vector<Press>{Tap(key, 0), Tap(key, 190), Tap(kToggleKey, 400)}
                                           : std::vector<Press>{Tap(key, 200), Tap(key, 400)};
    const std::vector<std::string> shown = run.Drive(vehicle, 600, presses, kAllNodes);
    if (c.shownAfter.empty()) {
      // The default cycles of a model without patterns: a press would put
      // them back at the left; unpressed they run on as from switching on.
      StageRun quiet(c.settings);
      CVehicle* same = quiet.Spawn(0, c.model);
      c.before(quiet, same);
      quiet.game().SetSiren(same, true);
      EXPECT_EQ(shown, quiet.Drive(same, 600, {}, kAllNodes));
      continue;
    }
    EXPECT_EQ(shown.back(), c.shownAfter);
  }
}

TEST(LightStages, TheStageIsKeptAcrossOffAndOnAndResetByAModelSet) {
  struct Case {
    const char* what;
    void (*between)(StageRun& run, CVehicle* vehicle);  // after stepping to stage 2 with the lights on
    std::string shownAfter;                             // with the lights on again
  };
  const Case cases[] = {
      {"off and on by the key",
       [](StageRun& run, CVehicle* vehicle) {
         run.Drive(vehicle, 400, {Tap(kToggleKey, 0), Tap(kToggleKey, 200)}, {});
       },
       kStage2.first},
      {"on and off by the host's siren",
       [](StageRun& run, CVehicle* vehicle) {
         run.game().SetSiren(vehicle, true);
         run.Drive(vehicle, 100, {}, {});
         run.game().SetSiren(vehicle, false);
         run.Drive(vehicle, 100, {}, {});
         EXPECT_EQ(run.SignalNow(vehicle), "") << "off with the siren";
         run.Drive(vehicle, 200, {Tap(kToggleKey, 0)}, {});
       },
       kStage2.first},
      {"the same model set again",
       [](StageRun& run, CVehicle* vehicle) {
         run.game().SetModel(vehicle, 596);
         EXPECT_EQ(run.SignalNow(vehicle), "") << "off with the model set";
         run.Drive(vehicle, 200, {Tap(kToggleKey, 0)}, {});
       },
       kStage1.first},
      {"another model with stages, and back",
       [](StageRun& run, CVehicle* vehicle) {
         run.game().DefineModel(597, FullModel());
         run.game().SetModel(vehicle, 597);
         run.Drive(vehicle, 200, {Tap(kToggleKey, 0)}, {});
         EXPECT_EQ(run.SignalNow(vehicle), kStage1.first) << "model 597 starts at its stage 1";
         run.game().SetModel(vehicle, 596);
         run.Drive(vehicle, 200, {Tap(kToggleKey, 0)}, {});
       },
       kStage1.first},
  };
  std::string model597 = kSignalStages;
  model597.replace(model597.find("596"), 3, "597");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageRun run(kCommands + kStageKeyLine + kSignalStages + model597);
    CVehicle* vehicle = run.Spawn(0, 596);
    run.Drive(vehicle, 200, {Tap(kToggleKey, 0), Tap(kStageKey, 100)}, {});
    ASSERT_EQ(run.SignalNow(vehicle), kStage2.first);
    run.game().Advance(200);
    c.between(run, vehicle);
    EXPECT_EQ(run.SignalNow(vehicle), c.shownAfter);
  }
}

TEST(LightStages, TwoVehiclesOfOneModelKeepStagesOfTheirOwn) {
  StageRun run(kCommands + kStageKeyLine + kSignalStages);
  CVehicle* first = run.Spawn(0, 596);
  CVehicle* second = run.Spawn(1, 596);
  run.game().SetDriver(first, run.game().OtherActor());
  run.game().SetSiren(first, true);
  run.Drive(second, 300, {Tap(kToggleKey, 0), Tap(kStageKey, 100)}, {});
  EXPECT_EQ(run.SignalNow(second), kStage2.first);
  EXPECT_EQ(run.SignalNow(first), kStage1.first);
}

std::string LogOf(const std::vector<std::string>& lines) {
  std::string log;
  for (const std::string& line : lines) log += line + testhost::TextLineEnd();
  return log;
}

TEST(LightStages, UnreadableStageTextIsLoggedAndLeavesItsPartOut) {
  struct Case {
    std::string section;
    std::vector<std::string> logged;
    std::vector<std::string> stages;  // what each stage shows, stepped through and back to the first
  };
  const Case cases[] = {
      {"SirenPattern2 = x100\n",
       {"[Model 596] SirenPattern2 ignored: unknown letter 'x' in phase 1 \"x100\" (l, c, r or -)"},
       {kL.name}},
      {"StrobePattern2 = x100\nSirenPattern2 = r10000\n",
       {"[Model 596] StrobePattern2 ignored: unknown letter 'x' in phase 1 \"x100\" (l, r or -)"},
       {kL.name, kR.name}},
      {"StrobePattern3 = l5\nSirenPattern4 = r10000\n",
       {"[Model 596] StrobePattern3 ignored: length out of range in phase 1 \"l5\" (10 to 10000 ms)"},
       {kL.name, kR.name}},
      {"SirenPattern4 = c\nStrobePattern4 = c100\n",
       {"[Model 596] SirenPattern4 ignored: no length in phase 1 \"c\"",
        "[Model 596] StrobePattern4 ignored: unknown letter 'c' in phase 1 \"c100\" (l, r or -)"},
       {kL.name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    // Stage 1 holds the left siren; the strobes stay dark unless a stage says otherwise.
    StageRun run(kCommands + kStageKeyLine + "[Model 596]\nSirenPattern = l10000\nStrobePattern = -10000\n" +
                 c.section);
    CVehicle* vehicle = run.Spawn(0, 596);
    run.Drive(vehicle, 200, {Tap(kToggleKey, 0)}, {});
    for (std::size_t k = 0; k <= c.stages.size(); ++k) {
      SCOPED_TRACE("after " + std::to_string(k) + " presses");
      const std::vector<std::string> shown = run.Drive(vehicle, 200, {Tap(kStageKey, 0)}, kAllNodes);
      const std::string& expected = c.stages[(k + 1) % c.stages.size()];
      // A stage that leaves its strobes at the default flashes them; the siren tells the stage.
      EXPECT_EQ(shown.back().substr(0, expected.size()), expected);
    }
    std::vector<std::string> lines{"Version: 1.0"};
    lines.insert(lines.end(), c.logged.begin(), c.logged.end());
    lines.push_back("Model=596, Emergency lights off texture stored, Emergency lights on texture stored");
    EXPECT_EQ(run.Log(), LogOf(lines));
  }
}

}  // namespace
