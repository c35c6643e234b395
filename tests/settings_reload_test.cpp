// The settings reloaded while the game runs, end to end: the real plugin in
// the test host, its "Kestrune.ini" written anew mid-drive and the reload key
// pressed, observed in what each drawing shows, in the materials and in the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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
using kestrune_test::Shown;
using namespace kestrune_test::light_nodes;

using Phases = std::vector<LitPhase>;

constexpr int kReloadKey = 0x52;
constexpr int kStageKey = 0x4E;
// The text ends with the [Commands] section still open, so a line added straight after it, such as
// "NextLightStage=0x4E", becomes one more command. No stage key is set here; a test that wants one
// adds it.
const std::string kKeys = "[Commands]\nEnableEmergencyLights=0x56\nReloadSettings=0x52\n";
const std::string kLightsOn = "[Settings]\nEmergencyLights=1\n";
const std::vector<std::string> kSirenNodes = kestrune_test::SirenNodeNames();
// Siren nodes come first and strobe nodes after them, the order in which the expected texts join
// the two, as in kL.name + "+" + kStrobeL.name.
const std::vector<std::string> kAllNodes = [] {
  std::vector<std::string> all = kestrune_test::SirenNodeNames();
  for (const std::string& node : kestrune_test::StrobeNodeNames()) all.push_back(node);
  return all;
}();

// Model 596 with one siren node lit throughout and the strobes dark, so that
// a drawing shows which settings run.
std::string Signal(const char* siren, const std::string& more = "") {
  // A phase of 10000 ms outlasts each run in these tests, so "l10000" stays on the left node and
  // "-10000" stays dark from start to end. `more` lands inside [Model 596] unless it opens a
  // section of its own: that is how a test adds either a second stage or another model.
  return "[Model 596]\nSirenPattern=" + std::string(siren) + "\nStrobePattern=-10000\n" + more;
}

// The plugin loaded with `ini`, run from a current folder of its own.
class ReloadRun : public LoggedRun {
 public:
  explicit ReloadRun(const std::string& ini) : LoggedRun(ini) {}

  CVehicle* Spawn(std::uint32_t slot, int model = 596) { return LoggedRun::Spawn(slot, model, FullModel()); }
  // Only the file changes here. The running plugin goes on with the settings it has until a
  // drawing finds the reload key down, so a test can write a file and then show that a wrong key
  // leaves it unread.
  void Rewrite(const std::string& ini) { kestrune_test::WriteFile(SettingsFile(), ini); }

  // One drawing with `keys` held down for it; what it showed, then 10 ms on.
  std::string Draw(CVehicle* vehicle, std::vector<int> keys = {}, const std::vector<std::string>& nodes = kAllNodes) {
    // The keys are down for this one drawing and up again before the clock moves, so the next Draw
    // with the same key counts as a new press. The text returned is what the press's own drawing
    // showed, before the 10 ms step.
    for (int key : keys) testhost::SetKeyDown(key, true);
    const std::string shown = Shown(game().Render(vehicle), nodes);
    for (int key : keys) testhost::SetKeyDown(key, false);
    game().Advance(10);
    return shown;
  }
  // Drawings 10 ms apart for `ms`, no key held.
  std::vector<std::string> Drive(CVehicle* vehicle, std::uint32_t ms, const std::vector<std::string>& nodes = kAllNodes) {
    std::vector<std::string> shown;
    // One drawing for each 10 ms begun: 200 makes 20 drawings and moves the clock 200 ms on. With
    // 0 the list is empty, so a caller that takes back() must pass more than that.
    for (std::uint32_t t = 0; t < ms; t += 10) shown.push_back(Draw(vehicle, {}, nodes));
    return shown;
  }
  // Writes `ini` and presses the reload key for one drawing of `vehicle`.
  std::string Reload(CVehicle* vehicle, const std::string& ini) {
    Rewrite(ini);
    // Returns what the very drawing that saw the key showed, so the tests built on this also
    // demand that new settings take effect within that drawing and not from the next one.
    return Draw(vehicle, {kReloadKey});
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  // Ends each line the way the host's text files do, so that the result can be compared with the
  // whole log.
  for (const std::string& line : lines) text += line + testhost::TextLineEnd();
  return text;
}

TEST(SettingsReload, ChangedPatternsShowFromThePressOn) {
  struct Case {
    const char* what;
    std::string before, after;
    bool lightsOn;
    std::uint32_t pressAt;  // ms after the lights went on (or would have)
    Phases fromPress;       // the sirens, 300 ms from the press's drawing on
  };
  // The presses at 150 ms fall 50 ms into the second phase of "l100 r100". A pattern that keeps
  // its phase therefore shows r for the remaining 50 ms, then l 100, r 100 and l 50, which fills
  // the 300 ms watched; one that starts over shows a full first phase of 100 ms at once. This
  // difference is what tells the two outcomes apart.
  const Case cases[] = {
      {"a changed pattern", Signal("l10000"), Signal("c10000"), true, 100, {Lit(kC, 300)}},
      {"a changed pattern starts from its first phase", Signal("l100 r100"), Signal("r100 c100"), true, 150,
       {Lit(kR, 100), Lit(kC, 100), Lit(kR, 100)}},
      {"an unchanged pattern keeps its phase", Signal("l100 r100"), Signal("l100 r100"), true, 150,
       {Lit(kR, 50), Lit(kL, 100), Lit(kR, 100), Lit(kL, 50)}},
      {"a change of the strobes alone starts the sirens over too", Signal("l100 r100"),
       "[Model 596]\nSirenPattern=l100 r100\nStrobePattern=l50 -50\n", true, 150,
       {Lit(kL, 100), Lit(kR, 100), Lit(kL, 100)}},
      {"another model's change leaves this one's phase", Signal("l100 r100"),
       Signal("l100 r100", "[Model 597]\nSirenPattern=c100\n"), true, 150,
       {Lit(kR, 50), Lit(kL, 100), Lit(kR, 100), Lit(kL, 50)}},
      {"patterns given to a model without any", "", Signal("c10000"), true, 100, {Lit(kC, 300)}},
      {"lights that are off stay off", Signal("l10000"), Signal("c10000"), false, 100, {Dark(300)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReloadRun run(kLightsOn + kKeys + c.before);
    CVehicle* vehicle = run.Spawn(0);
    if (c.lightsOn) run.Draw(vehicle, {kToggleKey});
    // The toggle's drawing has already moved the clock by 10 ms, so this drives the rest: for 150
    // it adds 140, and the press is drawn exactly 150 ms after the lights went on.
    run.Drive(vehicle, c.pressAt - 10);
    run.Rewrite(kLightsOn + kKeys + c.after);
    // The press's drawing is the first sample, and the 29 that follow over 290 ms complete 30
    // samples of 10 ms, the 300 ms that each expected list adds up to. Only siren nodes are looked
    // at, because one case has its strobes blinking.
    std::vector<std::string> shown{run.Draw(vehicle, {kReloadKey}, kSirenNodes)};
    for (const std::string& s : run.Drive(vehicle, 290, kSirenNodes)) shown.push_back(s);
    EXPECT_EQ(FoldPhases(shown, 10), c.fromPress);
  }
}

TEST(SettingsReload, PatternsRemovedRunTheDefaultCyclesFromTheLeft) {
  ReloadRun run(kLightsOn + kKeys + Signal("c10000"));
  CVehicle* vehicle = run.Spawn(0);
  run.Draw(vehicle, {kToggleKey});
  run.Drive(vehicle, 200);
  // The old pattern held the centre node with the strobes dark. Left siren and left strobe
  // together in the press's drawing show that both default cycles begin at their first phase,
  // although the lights had been on for 210 ms.
  const std::string atPress = run.Reload(vehicle, kLightsOn + kKeys);
  EXPECT_EQ(atPress, std::string(kL.name) + "+" + kStrobeL.name);
}

TEST(SettingsReload, KeysAreThoseOfTheNewSettings) {
  struct Case {
    const char* what;
    std::string keys;  // the [Commands] of the reloaded file
    int pressed;       // after the reload, with the file written anew once more
    std::string shown;
  };
  // Each outcome has its own sign. The right node means that the pressed key read this file, the
  // centre node that the first reload's settings still run, the left node that they moved on to
  // stage 2, and no node that the lights were toggled off.
  const std::string later = kLightsOn + kKeys + Signal("r10000");
  const Case cases[] = {
      {"the new reload key reloads", "[Commands]\nEnableEmergencyLights=0x56\nReloadSettings=0x54\n", 0x54, kR.name},
      {"the former reload key does nothing", "[Commands]\nEnableEmergencyLights=0x56\nReloadSettings=0x54\n",
       kReloadKey, kC.name},
      {"no reload key any more", "[Commands]\nEnableEmergencyLights=0x56\n", kReloadKey, kC.name},
      {"a reload key of 0", "[Commands]\nEnableEmergencyLights=0x56\nReloadSettings=0\n", kReloadKey, kC.name},
      {"the same reload key again", kKeys, kReloadKey, kR.name},
      {"the new toggle key switches off", "[Commands]\nEnableEmergencyLights=0x57\nReloadSettings=0x52\n", 0x57, ""},
      {"the former toggle key does nothing", "[Commands]\nEnableEmergencyLights=0x57\nReloadSettings=0x52\n",
       kToggleKey, kC.name},
      {"a stage key given by the reload steps to stage 2",
       "[Commands]\nEnableEmergencyLights=0x56\nReloadSettings=0x52\nNextLightStage=0x4E\n", kStageKey, kL.name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReloadRun run(kLightsOn + kKeys + Signal("l10000"));
    CVehicle* vehicle = run.Spawn(0);
    run.Draw(vehicle, {kToggleKey});
    run.Drive(vehicle, 200);
    // The first reload always uses the old key 0x52, since the new keys hold only once the file is
    // read. Stage 2 is there in each case but can show only where the file names a stage key.
    EXPECT_EQ(run.Reload(vehicle, kLightsOn + c.keys + Signal("c10000", "SirenPattern2=l10000\nStrobePattern2=-10000\n")), kC.name);
    run.Drive(vehicle, 200);
    // Written before the key under test is pressed, so a key that still reloads by mistake would
    // turn the centre node into the right one. With ReloadSettings=0x54, pressing 0x54 gives right
    // and pressing 0x52 leaves centre.
    run.Rewrite(later);
    run.Draw(vehicle, {c.pressed});
    EXPECT_EQ(run.Drive(vehicle, 50).back(), c.shown);
  }
}

TEST(SettingsReload, EmergencyLightsSwitchedOffLeaveEveryMaterialAsTheModelHasIt) {
  ReloadRun run(kLightsOn + kKeys + Signal("l10000"));
  CVehicle* player = run.Spawn(0);
  CVehicle* police = run.Spawn(1);
  run.game().SetDriver(police, nullptr);
  run.game().SetSiren(police, true);
  // Taken before anything is lit, so these words are the model's own and serve as the measure for
  // a full restore later.
  const std::vector<std::uint32_t> original = run.game().MaterialWords();
  run.Draw(player, {kToggleKey});
  run.Draw(police);
  ASSERT_EQ(run.Draw(player), kL.name);
  ASSERT_NE(run.game().MaterialWords(), original) << "lit before the reload";

  // Pressed while the lit player's car waits to be undone, at the drawing of a car nobody drives.
  run.Rewrite(kKeys + Signal("l10000"));
  // The new file has no [Settings] section at all, which is enough to switch the lights off. The
  // materials changed for the player's car must be back within this drawing, though it is the
  // other car that is drawn.
  EXPECT_EQ(run.Draw(police, {kReloadKey}), "");
  EXPECT_EQ(run.game().MaterialWords(), original);
  // Twenty drawings alternate between the two cars, the police car first, so that a restore which
  // holds for one drawing and is undone by the next would show.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(run.Draw(i % 2 ? player : police), "");
    EXPECT_EQ(run.game().MaterialWords(), original);
  }
  // Switched on again: the lights that were on are on.
  EXPECT_EQ(run.Reload(player, kLightsOn + kKeys + Signal("l10000")), kL.name);
  // The siren stayed on through the time without lights, and the player's toggle was not pressed
  // again; both cars being lit shows that the reload switches the lights without forgetting who
  // had them on.
  EXPECT_EQ(run.Draw(police), kL.name);
}

TEST(SettingsReload, AStageThatIsGoneGoesBackToStage1) {
  // Stages that each hold one node lit: left, centre, right siren, left strobe.
  const std::string stage1 = "SirenPattern=l10000\nStrobePattern=-10000\n";
  const std::string stage2 = "SirenPattern2=c10000\nStrobePattern2=-10000\n";
  const std::string stage3 = "SirenPattern3=r10000\nStrobePattern3=-10000\n";
  const std::string stage4 = "SirenPattern4=-10000\nStrobePattern4=l10000\n";
  struct Case {
    const char* what;
    std::string stages;  // after the reload, stage 3 running
    std::string shown, afterAPress;
  };
  // The running stage is remembered by its number. With stage 2 gone, stage 3 goes on and the next
  // press leads to stage 4, the left strobe. With 3 and 4 gone it falls back to stage 1, and a
  // press leads to 2. A changed stage 3 shows its new centre node at once, and the next press
  // wraps round to stage 1.
  const Case cases[] = {
      {"stages 3 and 4 removed", stage1 + stage2, kL.name, kC.name},
      {"stage 2 removed: stage 3 runs on", stage1 + stage3 + stage4, kR.name, kStrobeL.name},
      {"every later stage removed", stage1, kL.name, kL.name},
      {"the model's section removed", "", std::string(kL.name) + "+" + kStrobeL.name, ""},
      {"stage 3 changed: it starts over", stage1 + stage2 + "SirenPattern3=c10000\nStrobePattern3=-10000\n",
       kC.name, kL.name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works because kKeys ends inside [Commands]. The same keys go into the reloaded file too, or
    // the stage key would be lost with the reload.
    const std::string keys = kKeys + "NextLightStage=0x4E\n";
    ReloadRun run(kLightsOn + keys + "[Model 596]\n" + stage1 + stage2 + stage3 + stage4);
    CVehicle* vehicle = run.Spawn(0);
    run.Draw(vehicle, {kToggleKey});
    run.Drive(vehicle, 200);
    // Two presses, with drawings in between where the key is up, lead from stage 1 by way of 2 to
    // 3. The ASSERT below stops the case if stage 3 is not the one running, as the expectations
    // would then mean nothing.
    run.Draw(vehicle, {kStageKey});
    run.Drive(vehicle, 200);
    run.Draw(vehicle, {kStageKey});
    ASSERT_EQ(run.Drive(vehicle, 200).back(), kR.name);
    EXPECT_EQ(run.Reload(vehicle, kLightsOn + keys + "[Model 596]\n" + c.stages), c.shown);
    run.Drive(vehicle, 200);
    // An empty afterAPress means that the press is not tried, not that darkness is expected.
    if (!c.afterAPress.empty()) {
      run.Draw(vehicle, {kStageKey});
      EXPECT_EQ(run.Drive(vehicle, 50).back(), c.afterAPress);
    }
  }
}

// How many reloads the log tells of.
int Reloads(const std::string& log) {
  int count = 0;
  // The colon matters: a successful reload logs "reloaded:", while the line for a file that could
  // not be read lacks it. Searching on from at + 1 keeps the loop from finding the same place
  // twice.
  for (std::size_t at = log.find("reloaded:"); at != std::string::npos; at = log.find("reloaded:", at + 1)) ++count;
  return count;
}

TEST(SettingsReload, APressReloadsOnceHoweverLongItIsHeld) {
  struct Case {
    const char* what;
    std::vector<bool> down;  // the key at each drawing
    int reloads;
  };
  const std::vector<bool> held(60, true);
  // In the second case the key goes down at drawings 0 and 3, hence 2 reloads. The count is for
  // the game as a whole: if each vehicle kept its own idea of the key, holding it would reload
  // once for the parked car and once more for the player's.
  const Case cases[] = {
      {"held for 60 drawings", held, 1},
      {"held, let go for one drawing, held again", {true, true, false, true, true}, 2},
      {"tapped three times", {true, false, true, false, true, false}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // [Settings] is opened a second time here on purpose: kLightsOn has already opened it, and
    // keys of a repeated section are added to the first one.
    ReloadRun run(kLightsOn + "[Settings]\nLog=1\n" + kKeys + Signal("l10000"));
    CVehicle* player = run.Spawn(0);
    CVehicle* parked = run.Spawn(1);
    run.game().SetDriver(parked, nullptr);
    for (std::size_t i = 0; i < c.down.size(); ++i) {
      // The drawings go to both vehicles, the player's and a parked one.
      std::vector<int> keys;
      if (c.down[i]) keys.push_back(kReloadKey);
      run.Draw(i % 2 ? player : parked, keys);
    }
    EXPECT_EQ(Reloads(run.Log()), c.reloads) << run.Log();
  }
}

TEST(SettingsReload, AFileThatCannotBeReadKeepsTheSettingsInUse) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& file);
  };
  // Each case makes the file unreadable in another way while the plugin runs. In the second one
  // the file has to go first, as create_directory does not replace a file.
  const Case cases[] = {
      {"missing", [](const std::string& file) { std::filesystem::remove(file); }},
      {"a folder in its place",
       [](const std::string& file) {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReloadRun run(kLightsOn + "[Settings]\nLog=1\n" + kKeys + Signal("l100 r100"));
    CVehicle* vehicle = run.Spawn(0);
    run.Draw(vehicle, {kToggleKey});
    run.Drive(vehicle, 140);
    c.spoil(run.SettingsFile());
    // The press is drawn at 150 ms, inside the r phase that lasts from 100 to 200. The drive after
    // it ends with the drawing at 250 ms, inside the next l phase, so the failed reload did not
    // start the pattern over.
    EXPECT_EQ(run.Draw(vehicle, {kReloadKey}), kR.name) << "the pattern runs on in its phase";
    EXPECT_EQ(run.Drive(vehicle, 100).back(), kL.name);
    run.Draw(vehicle, {kToggleKey});
    EXPECT_EQ(run.Drive(vehicle, 200).back(), "") << "the toggle key is kept";
    run.Draw(vehicle, {kReloadKey});
    // Both presses log the failure, and the model line stands there once: keeping the settings
    // does not capture the model's textures again.
    EXPECT_EQ(run.Log(), Lines({"Version: 1.0",
                                "Model=596, Emergency lights off texture stored, Emergency lights on texture stored",
                                "Kestrune.ini could not be read: the settings in use are kept",
                                "Kestrune.ini could not be read: the settings in use are kept"}));
  }
}

TEST(SettingsReload, TheLogFollowsTheReloadedSettingsAndIsNeverCut) {
  const std::string logOn = "[Settings]\nLog=1\n";
  const std::string badStage = "SirenPattern2=x1\n";
  // Model 596 has a good first stage and a bad second one, 597 is good, and the only pattern of
  // 598 is bad. One bad stage does not cost a model its other patterns, so 596 and 597 make up the
  // "2 models" of the log line.
  const std::string twoModels = Signal("l10000", badStage) + "[Model 597]\nSirenPattern=c100\n[Model 598]\nSirenPattern=x\n";
  const std::vector<std::string> problems = {
      "[Model 596] SirenPattern2 ignored: unknown letter 'x' in phase 1 \"x1\" (l, c, r or -)",
      "[Model 598] SirenPattern ignored: unknown letter 'x' in phase 1 \"x\" (l, c, r or -)"};
  const std::string modelLine = "Model=596, Emergency lights off texture stored, Emergency lights on texture stored";
  const std::string reloaded = "Kestrune.ini reloaded: 2 models with patterns";
  struct Case {
    const char* what;
    bool logAtStart;
    std::vector<bool> reloads;  // Log in each reloaded file; a model set follows each
    std::vector<std::string> log;
  };
  // Whether a reload is logged depends on the Log value it has just read: switching the log on
  // records that reload with its problems, switching it off records nothing. "Version: 1.0"
  // belongs to start-up alone, so a log first opened by a reload begins without it, and one opened
  // again keeps its earlier lines.
  const Case cases[] = {
      {"on, kept on",
       true,
       {true, true},
       {"Version: 1.0", modelLine, problems[0], problems[1], reloaded, modelLine, problems[0], problems[1], reloaded,
        modelLine}},
      {"on, off, on again: appended",
       true,
       {false, true},
       {"Version: 1.0", modelLine, problems[0], problems[1], reloaded, modelLine}},
      {"off, on, off", false, {true, false}, {problems[0], problems[1], reloaded, modelLine}},
      {"on, switched off", true, {false, false}, {"Version: 1.0", modelLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReloadRun run(kLightsOn + (c.logAtStart ? logOn : "") + kKeys + Signal("l10000"));
    CVehicle* vehicle = run.Spawn(0);
    for (const bool log : c.reloads) {
      run.Draw(vehicle);  // the key up between two presses
      run.Reload(vehicle, kLightsOn + (log ? logOn : "") + kKeys + twoModels);
      run.game().SetModel(vehicle, 596);  // logged only while the log is on
    }
    // Compares the whole log, so a line too many, a lost earlier line or a wrong order fails just
    // as a missing one does.
    EXPECT_EQ(run.Log(), Lines(c.log));
  }
}

}  // namespace
