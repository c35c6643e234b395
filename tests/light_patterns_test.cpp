// Light patterns of the settings end to end: the real plugin in the test host,
// loaded with model sections in its "Kestrune.ini", observed in what each
// drawing shows and in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lights/light_pattern.hpp"
#include "lights/light_phases.hpp"
#include "light_nodes.hpp"
#include "plugin_session.hpp"

namespace {

using kestrune_test::FoldPhases;
using kestrune_test::FullModel;
using kestrune_test::kToggleKey;
using kestrune_test::LitPhase;
using kestrune_test::LoggedRun;
using kestrune_test::ModelWith;
using kestrune_test::PluginSession;
using kestrune_test::ReadFile;
using kestrune_test::Shown;
using kestrune_test::TempFolder;
using testhost::Game;
using namespace kestrune_test::light_nodes;

using Phases = std::vector<LitPhase>;

// Ends with a line break so that an appended "[Model ...]" header starts a line of its own. Text
// appended without a header falls into [Commands], the last section here.
const std::string kLightsOn = "[Settings]\nEmergencyLights=1\nLog=1\n[Commands]\nEnableEmergencyLights=0x56\n";
const std::vector<std::string> kSirenNodes = kestrune_test::SirenNodeNames();
const std::vector<std::string> kStrobeNodes = kestrune_test::StrobeNodeNames();

// Only whole copies are made; where a drive ends inside a cycle, the caller shortens the result
// with resize.
Phases Repeat(const Phases& phases, int times) {
  Phases all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), phases.begin(), phases.end());
  return all;
}

// The default cycles of the full model over 900 ms from switching on, the
// last phase cut off: the first drawing steps at once.
const Phases kDefaultSiren{Lit(kL, 10), Full(kC), Full(kR), Full(kL), Full(kC), Full(kR)};
// Adds up to 10 + 8 * 100 = 810 ms. The right strobe that begins there is still lit when a drive
// of 900 ms ends, so Draw leaves it out. The siren list works alike: 10 + 5 * 150 = 760 ms.
const Phases kDefaultStrobe{Lit(kStrobeL, 10), Full(kStrobeR), Full(kStrobeL), Full(kStrobeR), Full(kStrobeL),
                            Full(kStrobeR),    Full(kStrobeL), Full(kStrobeR), Full(kStrobeL)};

// The plugin loaded with the lights on, key V and the log on, `sections` added
// to its settings; run from a current folder of its own, where the log goes.
class PatternRun : public LoggedRun {
 public:
  explicit PatternRun(const std::string& sections) : LoggedRun(kLightsOn + sections) {}

  // Hides the base method to supply the full model as a default; tests pass a spec of their own
  // when nodes are to be absent.
  CVehicle* Spawn(std::uint32_t slot, int model, const testhost::ModelSpec& spec = FullModel()) {
    return LoggedRun::Spawn(slot, model, spec);
  }

  // What one vehicle showed during a drive, sirens and strobes folded separately because their
  // phases change at different times.
  struct Seen {
    Phases siren, strobe;
  };

  // Draws the vehicles in turn every 10 ms for `ms` and folds what each
  // showed; the key is down in the first drawing when `pressKey`. The last
  // phase of each is cut off by the end of the drive and left out.
  std::vector<Seen> Draw(const std::vector<CVehicle*>& vehicles, std::uint32_t ms, bool pressKey = false) {
    // One list per vehicle with one entry per drawing. Every entry stands for 10 ms, which is the
    // step handed to FoldPhases below.
    std::vector<std::vector<std::string>> sirens(vehicles.size()), strobes(vehicles.size());
    for (std::uint32_t t = 0; t < ms; t += 10) {
      for (std::size_t v = 0; v < vehicles.size(); ++v) {
        // Set again before each vehicle, so that every one of them sees the key down in the first
        // round. It is released after the round, which makes the press last a single time step.
        testhost::SetKeyDown(kToggleKey, pressKey && t == 0);
        const testhost::Drawing drawing = game().Render(vehicles[v]);
        sirens[v].push_back(Shown(drawing, kSirenNodes));
        strobes[v].push_back(Shown(drawing, kStrobeNodes));
      }
      testhost::SetKeyDown(kToggleKey, false);
      // The clock moves only after all vehicles are drawn, so they are compared at the same
      // instants.
      game().Advance(10);
    }
    std::vector<Seen> seen;
    for (std::size_t v = 0; v < vehicles.size(); ++v) {
      seen.push_back({FoldPhases(sirens[v], 10), FoldPhases(strobes[v], 10)});
      // Needs at least one drawing, so `ms` must not be 0: pop_back on an empty list is undefined.
      // The last phase goes even if it happened to be complete: with l100 r100 over 900 ms the
      // ninth phase fills its 100 ms, yet 8 are returned.
      seen.back().siren.pop_back();
      seen.back().strobe.pop_back();
    }
    return seen;
  }

  Seen SwitchOnAndDraw(CVehicle* vehicle, std::uint32_t ms) { return Draw({vehicle}, ms, true).front(); }
};

// Every line gets a line end, the last one too. Tests compare the whole log with this, so an
// extra, missing or reordered line fails.
std::string LogOf(const std::vector<std::string>& lines) {
  std::string log;
  for (const std::string& line : lines) log += line + testhost::TextLineEnd();
  return log;
}

// With a pattern from the settings, the first phase lasts its full length, unlike the default
// cycle, which leaves its first phase after 10 ms. Even the default cycle written out as a pattern
// therefore shows Full(kL) first, where kDefaultSiren has Lit(kL, 10). Sirens and strobes are
// independent: a pattern for one leaves the other on its default.
TEST(LightPatterns, ExamplePatternsShowTheirPhasesFromTheFirstOneOn) {
  struct Case {
    const char* what;
    std::string section;
    Phases siren, strobe;
  };
  const Case cases[] = {
      {"the default cycle written out: the first phase lasts its whole length",
       "SirenPattern = l150 c150 r150\nStrobePattern = l100 r100\n",
       {Full(kL), Full(kC), Full(kR), Full(kL), Full(kC)},
       Repeat({Full(kStrobeL), Full(kStrobeR)}, 4)},
      {"double flash, default strobes",
       "SirenPattern = l80 -40 l80 -40 r80 -40 r80 -40\n",
       [] {
         Phases p = Repeat({Lit(kL, 80), Dark(40), Lit(kL, 80), Dark(40), Lit(kR, 80), Dark(40), Lit(kR, 80), Dark(40)}, 2);
         // Two cycles are 16 phases and 960 ms. After 14 phases 840 ms have passed, and the 80 ms
         // flash that follows is cut off at 900.
         p.resize(14);
         return p;
       }(),
       kDefaultStrobe},
      {"wig-wag, strobes with dark gaps",
       "SirenPattern = l200 r200\nStrobePattern = l50 -50 r50 -50\n",
       {Lit(kL, 200), Lit(kR, 200), Lit(kL, 200), Lit(kR, 200)},
       [] {
         Phases p = Repeat({Lit(kStrobeL, 50), Dark(50), Lit(kStrobeR, 50), Dark(50)}, 5);
         // 900 ms hold 18 phases of 50 ms, of which Draw drops the last.
         p.resize(17);
         return p;
       }()},
      {"a strobe pattern alone leaves the default siren cycle", "StrobePattern = r300 -100\n", kDefaultSiren,
       {Lit(kStrobeR, 300), Dark(100), Lit(kStrobeR, 300), Dark(100)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case loads the plugin anew, so no pattern or running phase carries over from the one
    // before.
    PatternRun run("[Model 596]\n" + c.section);
    const PatternRun::Seen seen = run.SwitchOnAndDraw(run.Spawn(0, 596), 900);
    EXPECT_EQ(seen.siren, c.siren);
    EXPECT_EQ(seen.strobe, c.strobe);
  }
}

TEST(LightPatterns, APhaseWhoseNodeTheModelLacksIsDarkForItsLength) {
  PatternRun run("[Model 596]\nSirenPattern = l100 c100 r100\nStrobePattern = l100 r100\n");
  // No centre node and no right strobe, the left siren only under its second name.
  CVehicle* vehicle = run.Spawn(0, 596, ModelWith({kL1.name, kR.name, kStrobeL.name}));
  const PatternRun::Seen seen = run.SwitchOnAndDraw(vehicle, 900);
  EXPECT_EQ(seen.siren, (Phases{Lit(kL1, 100), Dark(100), Lit(kR, 100), Lit(kL1, 100), Dark(100), Lit(kR, 100),
                                Lit(kL1, 100), Dark(100)}));
  EXPECT_EQ(seen.strobe, Repeat({Lit(kStrobeL, 100), Dark(100)}, 4));
}

// The clock runs on between the drives; only the pattern starts over. After 300 ms the vehicle is
// 100 ms into the right phase, so without a restart the second drive would open with the right
// light instead of a full 200 ms on the left.
TEST(LightPatterns, SwitchingOnAgainOrTheHostSirenStartsThePatternOver) {
  PatternRun run("[Model 596]\nSirenPattern = l200 r200\n");
  CVehicle* vehicle = run.Spawn(0, 596);
  EXPECT_EQ(run.SwitchOnAndDraw(vehicle, 300).siren, (Phases{Lit(kL, 200)}));  // now in the right phase
  run.game().SetSiren(vehicle, true);
  EXPECT_EQ(run.Draw({vehicle}, 500).front().siren, (Phases{Lit(kL, 200), Lit(kR, 200)})) << "forced";
  run.game().SetSiren(vehicle, false);
  // A vehicle that stays dark shows one single phase, which Draw drops as the last one, so the
  // expected list is empty.
  EXPECT_EQ(run.Draw({vehicle}, 200).front().siren, Phases{}) << "off with the host siren";
  EXPECT_EQ(run.SwitchOnAndDraw(vehicle, 250).siren, (Phases{Lit(kL, 200)})) << "on by key";
}

// Three models drawn in turn with the host siren on, for 900 ms from the first
// drawing: two with patterns of their own and one without.
const std::string kThreeModels =
    "[Model 596]\nSirenPattern = l200 r200\n"
    "[Model 597]\nSirenPattern = l80 -40 l80 -40 r80 -40 r80 -40\nStrobePattern = l50 -50 r50 -50\n";

// The vehicles take turns at every time step, so a phase or start time shared between them would
// show up as a wrong length in one of the lists. Model 598 has no section and must run the default
// cycle beside the other two. The host siren switches them on here, not the key.
std::vector<PatternRun::Seen> DrawThreeModels(PatternRun& run) {
  std::vector<CVehicle*> vehicles{run.Spawn(0, 596), run.Spawn(1, 597), run.Spawn(2, 598)};
  for (CVehicle* vehicle : vehicles) run.game().SetSiren(vehicle, true);
  return run.Draw(vehicles, 900);
}

void ExpectThreeModelsShown(const std::vector<PatternRun::Seen>& seen) {
  // Ends this helper before the list is indexed if a vehicle is missing. ASSERT macros return
  // without a value, which is why the function is void.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].siren, (Phases{Lit(kL, 200), Lit(kR, 200), Lit(kL, 200), Lit(kR, 200)}));
  EXPECT_EQ(seen[0].strobe, kDefaultStrobe);
  Phases doubleFlash =
      Repeat({Lit(kL, 80), Dark(40), Lit(kL, 80), Dark(40), Lit(kR, 80), Dark(40), Lit(kR, 80), Dark(40)}, 2);
  // Model 597 has completed 14 phases, 7 * (80 + 40) = 840 ms, when the drive ends inside the next
  // flash.
  doubleFlash.resize(14);
  EXPECT_EQ(seen[1].siren, doubleFlash);
  Phases gaps = Repeat({Lit(kStrobeL, 50), Dark(50), Lit(kStrobeR, 50), Dark(50)}, 5);
  gaps.resize(17);
  EXPECT_EQ(seen[1].strobe, gaps);
  EXPECT_EQ(seen[2].siren, kDefaultSiren);
  EXPECT_EQ(seen[2].strobe, kDefaultStrobe);
}

TEST(LightPatterns, TwoModelsWithDifferentPatternsAndOneWithoutDrawnInTurn) {
  PatternRun run(kThreeModels);
  ExpectThreeModelsShown(DrawThreeModels(run));
}

TEST(LightPatterns, PhasesKeepTheirLengthsAcrossTheWrapOfTheHostClock) {
  // The host's millisecond clock is 32 bits wide: after 49.7 days it starts
  // again at 0, here anywhere in the drive, within or at the end of a phase.
  for (std::uint32_t beforeWrap : {1u, 5u, 10u, 80u, 150u, 445u, 890u}) {
    // With 10 the second drawing falls exactly on clock 0; with 80 the wrap coincides with the end
    // of model 597's first flash; with 890 only the last drawing comes at 0.
    SCOPED_TRACE(::testing::Message() << "starting " << beforeWrap << " ms before the wrap");
    PatternRun run(kThreeModels);
    // The unsigned subtraction gives 2^32 - beforeWrap, for example 4294967291 for 5. It is set
    // before the lights go on, so the patterns start ahead of the wrap.
    run.game().SetClock(0u - beforeWrap);
    ExpectThreeModelsShown(DrawThreeModels(run));
  }
}

// One bad phase discards the whole pattern, and the log names the first phase at fault, counted
// from 1.
TEST(LightPatterns, UnreadablePatternTextIsLoggedAndTheModelKeepsTheDefaultCycle) {
  struct Case {
    std::string section;
    std::vector<std::string> logged;
  };
  // Blanks alone separate phases, so "l150,c150" is one phase with a bad length. 4294967306 is
  // 2^32 + 10 and would pass as 10 if it wrapped at 32 bits. An unknown letter is reported ahead
  // of a missing length, as for "x". Bytes that are not printable ASCII appear as '?' in the log.
  const Case cases[] = {
      {"SirenPattern = l150 x40",
       {"[Model 596] SirenPattern ignored: unknown letter 'x' in phase 2 \"x40\" (l, c, r or -)"}},
      {"SirenPattern = L150", {"[Model 596] SirenPattern ignored: unknown letter 'L' in phase 1 \"L150\" (l, c, r or -)"}},
      {"StrobePattern = l100 c100",
       {"[Model 596] StrobePattern ignored: unknown letter 'c' in phase 2 \"c100\" (l, r or -)"}},
      {"SirenPattern = l150 c r150", {"[Model 596] SirenPattern ignored: no length in phase 2 \"c\""}},
      {"SirenPattern = l-40", {"[Model 596] SirenPattern ignored: no length in phase 1 \"l-40\""}},
      {"SirenPattern = l150,c150",
       {"[Model 596] SirenPattern ignored: the length is no whole number of ms in phase 1 \"l150,c150\""}},
      {"SirenPattern = l150 r1.5",
       {"[Model 596] SirenPattern ignored: the length is no whole number of ms in phase 2 \"r1.5\""}},
      {"SirenPattern = l150 r9",
       {"[Model 596] SirenPattern ignored: length out of range in phase 2 \"r9\" (10 to 10000 ms)"}},
      {"SirenPattern = l10001",
       {"[Model 596] SirenPattern ignored: length out of range in phase 1 \"l10001\" (10 to 10000 ms)"}},
      {"SirenPattern = l4294967306",
       {"[Model 596] SirenPattern ignored: length out of range in phase 1 \"l4294967306\" (10 to 10000 ms)"}},
      {"SirenPattern = l10 c10 r10 l10 c10 r10 l10 c10 r10 l10 c10 r10 l10 c10 r10 l10 c10",
       {"[Model 596] SirenPattern ignored: more than 16 phases"}},
      {"SirenPattern =", {"[Model 596] SirenPattern ignored: no phases"}},
      {"SirenPattern = l150 x\x01\xff" "40",
       {"[Model 596] SirenPattern ignored: unknown letter 'x' in phase 2 \"x??40\" (l, c, r or -)"}},
      {"SirenPattern = r\nStrobePattern = x",
       {"[Model 596] SirenPattern ignored: no length in phase 1 \"r\"",
        "[Model 596] StrobePattern ignored: unknown letter 'x' in phase 1 \"x\" (l, r or -)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    PatternRun run("[Model 596]\n" + c.section + "\n");
    const PatternRun::Seen seen = run.SwitchOnAndDraw(run.Spawn(0, 596), 900);
    EXPECT_EQ(seen.siren, kDefaultSiren);
    EXPECT_EQ(seen.strobe, kDefaultStrobe);
    // Complaints about patterns come right after the version line, siren before strobe, and ahead
    // of the texture line of the vehicle's model.
    std::vector<std::string> lines{"Version: 1.0"};
    lines.insert(lines.end(), c.logged.begin(), c.logged.end());
    lines.push_back("Model=596, Emergency lights off texture stored, Emergency lights on texture stored");
    EXPECT_EQ(run.Log(), LogOf(lines));
  }
}

// The limit applies to patterns, not models: 150 models with both patterns broken make 300, of
// which 200 are listed and 100 counted.
TEST(LightPatterns, TheLogListsTheFirst200IgnoredPatternsAndCountsTheRest) {
  struct Case {
    int firstModel;
    int models;
    bool strobeToo;  // each model's strobe pattern broken as well
    const char* rest;  // the last line, or none
  };
  // The last case takes 20000 sections of 49 bytes, about 980 KB. Its count of 40000 - 200 = 39800
  // is right only if the settings are read to the end.
  const Case cases[] = {
      {1000, 200, false, nullptr},
      {1000, 201, false, "Ignored patterns not listed above: 1"},
      {1000, 150, true, "Ignored patterns not listed above: 100"},
      {10000, 20000, true, "Ignored patterns not listed above: 39800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.models) + (c.strobeToo ? " models, both patterns" : " models"));
    std::string sections;
    std::vector<std::string> lines{"Version: 1.0"};
    // Models of as many digits each, so that the settings' order of sections is theirs.
    for (int model = c.firstModel; model < c.firstModel + c.models; ++model) {
      const std::string name = "[Model " + std::to_string(model) + "]";
      sections += name + "\nSirenPattern = x\n" + (c.strobeToo ? "StrobePattern = x\n" : "");
      for (const bool strobe : {false, true}) {
        if (strobe && !c.strobeToo) continue;
        // The version line is counted as well, so 201 lines mean 200 patterns. The break leaves
        // only the inner loop; further models still add their sections to the settings.
        if (lines.size() > 200) break;
        lines.push_back(name + (strobe ? " StrobePattern ignored: unknown letter 'x' in phase 1 \"x\" (l, r or -)"
                                       : " SirenPattern ignored: unknown letter 'x' in phase 1 \"x\" (l, c, r or -)"));
      }
    }
    if (c.rest != nullptr) lines.push_back(c.rest);
    // No vehicle is spawned, so the log holds nothing beyond what loading the plugin writes.
    PatternRun run(sections);
    EXPECT_EQ(run.Log(), LogOf(lines));
  }
}

TEST(LightPatterns, ModelSectionsFollowTheSettingsRules) {
  struct Case {
    const char* what;
    std::string settings;
    bool patterned;  // model 596 wig-wags rather than running the default cycle
  };
  // The header must read exactly "Model 596" once its outer blanks are trimmed; "0596" is not
  // converted to a number. The last row has no header and ends up in [Commands], where the key
  // means nothing to a model.
  const Case cases[] = {
      {"spaces around the name and a comment", "[ Model 596 ]\nSirenPattern = l200 r200 ; wig-wag\n", true},
      {"a tab between phases", "[Model 596]\nSirenPattern=l200\tr200\n", true},
      {"the first value wins", "[Model 596]\nSirenPattern=l200 r200\nSirenPattern=l80 -40\n", true},
      {"also across a reopened section",
       "[Model 596]\nSirenPattern=l200 r200\n[Model 597]\n[Model 596]\nSirenPattern=l80 -40\n", true},
      {"the section name is case-sensitive", "[model 596]\nSirenPattern=l200 r200\n", false},
      {"the key is case-sensitive", "[Model 596]\nsirenpattern=l200 r200\n", false},
      {"the number as the log writes it, no leading zero", "[Model 0596]\nSirenPattern=l200 r200\n", false},
      {"another model's section", "[Model 597]\nSirenPattern=l200 r200\n", false},
      {"under another section", "SirenPattern=l200 r200\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PatternRun run(c.settings);
    const Phases siren = run.SwitchOnAndDraw(run.Spawn(0, 596), 900).siren;
    const Phases wigWag{Lit(kL, 200), Lit(kR, 200), Lit(kL, 200), Lit(kR, 200)};
    // The two cycles differ from the first phase on, 200 ms against 10 ms, so an ignored pattern
    // cannot be mistaken for one in use.
    EXPECT_EQ(siren, c.patterned ? wigWag : kDefaultSiren);
  }
}

// The reading itself, for texts the drawings above do not need.
TEST(LightPatterns, ReadingKeepsEveryPhaseWithinTheLimits) {
  struct Case {
    std::string text;
    lights::PatternKind kind;
    std::string read;  // as written back; "" when the text is refused
  };
  using lights::PatternKind;
  const std::string sixteen = "l10 -10 c10 -10 r10 -10 l10 -10 c10 -10 r10 -10 l10 -10 c10 -10";
  // Written back, phases are separated by one space and lengths lose leading zeros, so "l0150"
  // becomes "l150". Both limits, 10 and 10000, are allowed, as is a pattern that is dark
  // throughout. Sixteen phases pass and a seventeenth is refused. A centre phase is valid for
  // sirens only.
  const Case cases[] = {
      {"l10 r10000", PatternKind::Siren, "l10 r10000"},
      {"  l150\t c150   r150 \t", PatternKind::Siren, "l150 c150 r150"},
      {"-10", PatternKind::Siren, "-10"},
      {"l0150", PatternKind::Strobe, "l150"},
      {sixteen, PatternKind::Siren, sixteen},
      {sixteen + " -10", PatternKind::Siren, ""},
      {"c100", PatternKind::Strobe, ""},
      {"l100 r100", PatternKind::Strobe, "l100 r100"},
      {" \t ", PatternKind::Siren, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const lights::PatternReading reading = lights::ReadPattern(c.text, c.kind);
    EXPECT_EQ(reading.Ok(), !c.read.empty());
    EXPECT_EQ(reading.Ok() ? lights::PatternText(reading.pattern, c.kind) : "", c.read);
    if (!reading.Ok()) {
      // A refused text must leave no phases behind, not even the good ones before the fault: in
      // sixteen + " -10" the first 16 are valid, yet the count has to be 0.
      EXPECT_EQ(reading.pattern.count, 0u) << "nothing half-read";
    }
  }
}

}  // namespace
