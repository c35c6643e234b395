/*
 * Builds small car models and texture dictionaries, has JudgeStages judge them and compares the
 * verdict and its wording with expected results. A row's nodes go through VehicleWith and then
 * Read, which writes them out as file bytes and parses them back, so the verdict rests on what the
 * readers return. VehicleLines, NodeNote, NeverLightsWords and Facts turn the verdict into text,
 * which is compared whole, by its beginning or by a piece of it. The near-miss test alone skips
 * the files and passes an empty model with a one-name dictionary. The tests share only constants,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "lights/light_pattern.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"
#include "verdict/verdict.hpp"
#include "verdict/words.hpp"

namespace verdict {
namespace {

namespace w = modelfile::testing;

// The dictionary of a car that can light: the chassis's own texture and both light textures under
// their exact names.
const std::vector<std::string> kBoth = {"body", "vehiclespclights", "vehiclespclights_on"};

// One frame to add below the chassis. The defaults describe a working light, so {"siren_l"} alone
// gives a node with one object whose first material has the light texture; a row spells out the
// other fields only to break something.
struct Node {
  std::string name;
  std::string texture = "vehiclespclights";
  // With 0 the frame exists but nothing hangs on it, so the node is found and yet has nothing to
  // show; its texture is then unused.
  int objects = 1;
};

// A chassis plus one frame per node; each object on a node has the node's
// texture and a glass material.
modelfile::Model VehicleWith(const std::vector<Node>& nodes) {
  modelfile::Model desc;
  // Parent -1 makes the chassis the root. It stays frame 0, which the nodes below name as their
  // parent.
  desc.frames = {{"chassis", -1}};
  desc.geometries = {{{{"body", ""}}, {}}};
  // The chassis has an object of its own, geometry 0 on frame 0, so even a car without nodes has
  // something to draw. The nodes' geometries therefore start at 1.
  desc.atomics = {{0, 0}};
  for (const Node& node : nodes) {
    // Taken before the push, so the count of frames so far is the index the new frame is about to
    // get.
    const auto frame = static_cast<std::uint32_t>(desc.frames.size());
    desc.frames.push_back({node.name, 0});
    for (int i = 0; i < node.objects; ++i) {
      // The atomic is added before its geometry, while the geometry count is still the index of
      // the one pushed next. Swapping the two pushes would point each atomic one past its
      // geometry. With {"siren_l", "vehiclespclights", 2} as the first node, its atomics are {1,
      // 1} and {1, 2}.
      desc.atomics.push_back({frame, static_cast<std::uint32_t>(desc.geometries.size())});
      // The glass material never has a light texture, so a light object always carries one slot
      // that must not be counted as a light.
      desc.geometries.push_back({{{node.texture, ""}, {"glass", ""}}, {}});
    }
  }
  return desc;
}

// Through the files, as the tool will see them.
std::pair<modelfile::Model, modelfile::Dictionary> Read(const modelfile::Model& desc,
                                                        const std::vector<std::string>& textures) {
  const modelfile::ModelResult model = modelfile::ReadModel(w::WriteModel(desc), "car.dff");
  const modelfile::DictionaryResult dictionary = modelfile::ReadDictionary(w::WriteDictionary(textures), "car.txd");
  // Each result is a variant that holds the parsed value only on success, so both are checked
  // before std::get, which would throw on the other alternative.
  if (!std::holds_alternative<modelfile::Model>(model) || !std::holds_alternative<modelfile::Dictionary>(dictionary)) {
    // ASSERT macros need a function returning void, so the failure is recorded here without
    // stopping. The caller goes on with an empty model and dictionary, and its later expectations
    // may fail as well; this message is the one to look at first.
    ADD_FAILURE() << "fixture did not read back";
    return {};
  }
  return {std::get<modelfile::Model>(model), std::get<modelfile::Dictionary>(dictionary)};
}

// One character per node report, '1' for a node the model has, whether or not it lights. The
// places are siren_l, siren1_l, siren_c, siren1_c, siren_r, siren1_r, strobelight_l,
// strobelight_r, so a car with the three first siren names and both strobes reads "10101011".
std::string Found(const Verdict& verdict) {
  std::string flags;
  for (const NodeReport& node : verdict.nodes) flags += node.present ? '1' : '0';
  return flags;
}

// Every line ends in a newline, so one search covers them all and a text beginning with "\n" can
// ask for the start of a later line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Looks the node up by its exact name, so that the tables can use names instead of cycle and
// position. An unknown name fails the test and returns a default NodeId, which is siren_l; a note
// printed after that failure belongs to siren_l, not to the name in the row.
NodeId Id(std::string_view name) {
  for (const NodeId id : kNodes) {
    if (id.Name() == name) return id;
  }
  ADD_FAILURE() << "no node " << name;
  return {};
}

// A row of the table below: the car to build, then what its verdict must say. The texts in `line`
// and `note` are pieces to be found, so a row can quote just the part its case is about.
struct Vehicle {
  const char* what;
  std::vector<Node> nodes;
  std::vector<std::string> textures;
  const char* found;  // per node name, in kNodeNames order
  // True only when the dictionary has both light textures; a row with false leaves it to `line` to
  // say which one is lacking.
  bool texturesPresent;
  const char* line;   // one of the whole-vehicle lines contains this
  const char* node;   // and this node's note contains `note`
  const char* note;
};

// A node for each position of both cycles, the sirens under their first names. The siren1_ names
// are left out, as a second name beside a first one would never light.
const std::vector<Node> kFullSet = {{"siren_l"}, {"siren_c"}, {"siren_r"}, {"strobelight_l"}, {"strobelight_r"}};

// Each car is judged without patterns, so the expected texts describe the default cycles: which
// node serves a position, for how long, and where a cycle stops for want of a node.
TEST(Judge, SaysWhatThePluginWillDo) {
  // The siren rows differ by which position has no node. Without a centre the cycle goes on
  // between left and right; without a right node, left and centre light once and it stalls;
  // without a left node it stalls at once and no siren lights. A node that exists but shows
  // nothing still carries the cycle along, as the "lamp" rows expect. The times follow the name
  // too: 150 ms under siren_l, 100 ms under siren1_l.
  const Vehicle cases[] = {
      {"complete", kFullSet, kBoth, "10101011", true,
       "sirens: left (\"siren_l\", 150 ms; the first after switching on: one drawing) → centre (\"siren_c\", 150 ms) "
       "→ right (\"siren_r\", 150 ms) → left, repeating",
       "siren_c", "lights for 150 ms in the centre phase: 1 material switches to \"vehiclespclights_on\""},
      {"complete: the first left phase", kFullSet, kBoth, "10101011", true,
       "strobes: \"strobelight_l\" and \"strobelight_r\" alternate every 100 ms; the first \"strobelight_l\" after "
       "switching on: one drawing",
       "siren_l", "lights for 150 ms in the left phase: 1 material switches to \"vehiclespclights_on\"; the first "
       "after switching on: one drawing"},
      {"second names", {{"siren1_l"}, {"siren1_c"}, {"siren1_r"}}, kBoth, "01010100", true,
       "sirens: left (\"siren1_l\", 100 ms; the first after switching on: one drawing) → centre (\"siren1_c\", 100 "
       "ms) → right (\"siren1_r\", 100 ms)",
       "siren_r", "missing; \"siren1_r\" is used instead"},
      {"both names of one phase", {{"siren_l"}, {"siren1_l"}, {"siren_r"}}, kBoth, "11001000", true,
       "sirens: no centre node", "siren1_l", "found, but \"siren_l\" is tried first, so this node never lights"},
      {"node misnamed by case", {{"siren_l"}, {"siren_c"}, {"Siren_R"}}, kBoth, "10100000", true,
       "the frame \"Siren_R\" differs only in letter case from \"siren_r\"", "siren_r",
       "missing: the frame \"Siren_R\" differs only in letter case"},
      {"light node without the light texture", {{"siren_l"}, {"siren_c", "lamp"}, {"siren_r"}}, kBoth, "10101000",
       true, "→ centre (\"siren_c\", 150 ms) →", "siren_c",
       "found, but none of the materials of its 1 object use \"vehiclespclights\", so nothing visible switches"},
      {"light node with no object", {{"siren_l"}, {"siren_c", "vehiclespclights", 0}, {"siren_r"}}, kBoth,
       "10101000", true, "→ centre (\"siren_c\", 150 ms) →", "siren_c",
       "found, but no object hangs on it, so nothing visible switches on it"},
      {"dictionary without the lit texture", kFullSet, {"body", "vehiclespclights"}, "10101011", false,
       "the dictionary lacks \"vehiclespclights_on\", so the vehicle never lights", "siren_l",
       "found, but the vehicle never lights"},
      {"no centre", {{"siren_l"}, {"siren_r"}}, kBoth, "10001000", true,
       "the centre is skipped and the cycle alternates left and right: left (\"siren_l\", 150 ms; the first after "
       "switching on: one drawing) → right (\"siren_r\", 150 ms) → left",
       "siren_c", "missing; the centre is skipped and the cycle alternates left and right"},
      {"no right", {{"siren_l"}, {"siren_c"}}, kBoth, "10100000", true,
       "left (\"siren_l\", 150 ms; the first after switching on: one drawing) and centre (\"siren_c\", 150 ms) light "
       "once, then the cycle stalls at the right phase",
       "siren_l", "lights for one drawing in the left phase, once per switch-on before the cycle stalls"},
      {"no left", {{"siren_c"}, {"siren_r"}}, kBoth, "00101000", true,
       "no left node (\"siren_l\" or \"siren1_l\"), so the cycle stalls at left and no siren lights", "siren_r",
       "found, but the siren cycle stalls at left before reaching it"},
      {"no siren at all", {{"strobelight_l"}, {"strobelight_r"}}, kBoth, "00000011", true,
       "sirens: no siren node at all, so the cycle stays at left and nothing lights", "strobelight_r",
       "lights for 100 ms, alternating with the other strobe: 1 material switches"},
      {"a strobe with nothing visible on it", {{"siren_l"}, {"strobelight_l"}, {"strobelight_r", "lamp"}}, kBoth,
       "10000011", true,
       "strobes: only \"strobelight_l\" shows, lit 100 ms, then dark as long, as nothing visible switches on "
       "\"strobelight_r\"; the first \"strobelight_l\" after switching on: one drawing",
       "strobelight_l",
       "lights for 100 ms, alternating with the other strobe, on which nothing visible switches: 1 material "
       "switches to \"vehiclespclights_on\"; the first after switching on: one drawing"},
      {"strobes with nothing visible on either", {{"siren_l"}, {"strobelight_l", "lamp"}, {"strobelight_r", "", 0}},
       kBoth, "10000011", true,
       "strobes: the cycle runs on \"strobelight_l\" and \"strobelight_r\", but nothing visible switches on either, "
       "so no strobe shows",
       "strobelight_r", "found, but no object hangs on it"},
      {"no right strobe", {{"siren_l"}, {"siren_r"}, {"strobelight_l"}}, kBoth, "10001010", true,
       "strobes: \"strobelight_l\" lights once for one drawing, then the strobe cycle stalls", "strobelight_l",
       "lights once for one drawing per switch-on, then the strobe cycle stalls"},
      {"no left strobe", {{"siren_l"}, {"siren_r"}, {"strobelight_r"}}, kBoth, "10001001", true,
       "strobes: no \"strobelight_l\", so the strobe cycle stalls at its first phase", "strobelight_r",
       "found, but the strobe cycle stalls at \"strobelight_l\" before reaching it"},
      {"dictionary name off by case", kFullSet, {"vehiclespclights", "VehicleSPClights_on"}, "10101011", false,
       "the dictionary's texture \"VehicleSPClights_on\" is close to \"vehiclespclights_on\" but not exact",
       "siren_l", "found, but the vehicle never lights: the dictionary lacks \"vehiclespclights_on\""},
      {"material texture misspelt", {{"siren_l", "vehiclesplights"}, {"siren_r"}}, kBoth, "10001000", true,
       "a material uses the texture \"vehiclesplights\", close to \"vehiclespclights\" but not exact", "siren_l",
       "none of the materials of its 1 object use"},
  };
  for (const Vehicle& c : cases) {
    // The rows share the same expectations, so a failure needs the row's name beside it to tell
    // which car it was.
    SCOPED_TRACE(c.what);
    const auto [model, dictionary] = Read(VehicleWith(c.nodes), c.textures);
    // The empty list of stages stands for a car with no patterns of its own.
    const Verdict verdict = JudgeStages(model, dictionary, {});
    EXPECT_EQ(Found(verdict), c.found);
    EXPECT_EQ(verdict.hasLightTexture && verdict.hasLitTexture, c.texturesPresent);

    const std::string lines = Joined(VehicleLines(verdict));
    EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    const std::string note = NodeNote(verdict, Id(c.node));
    // The note is streamed on failure, since the comparison with npos would print only two
    // positions.
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
  }
}

// One verdict for a car that can never light, naming every reason and its
// fix, the model's nodes before the dictionary; none for a car that lights
// through any node.
TEST(Judge, NamesWhatKeepsACarDark) {
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    std::vector<std::string> textures;
    // Otherwise the beginning of the sentence, which may stop before the part that is of no
    // interest to the row.
    const char* verdict;  // empty: the car lights
  };
  // A car counts as dark only if both cycles fail, so the rows pair a fault in the sirens with one
  // in the strobes or with no strobes. The last two rows mark the limit: siren_l in glass is still
  // stepped through to a lit siren_c, and strobelight_l alone flashes once before its cycle
  // stalls, which is enough to count as lighting.
  const Case cases[] = {
      {"complete", kFullSet, kBoth, ""},
      {"no light textures", kFullSet, {"body"},
       "the texture dictionary lacks \"vehiclespclights\" and \"vehiclespclights_on\": add both, or this car never "
       "lights"},
      {"no lit texture", kFullSet, {"vehiclespclights"},
       "the texture dictionary lacks \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never "
       "lights"},
      {"no node", {}, kBoth, "the model has no light node: name the frames of its lights"},
      {"no node, no light textures", {}, {"body"},
       "the model has no light node: name the frames of its lights \"siren_l\", \"siren_c\", \"siren_r\" (or "
       "\"strobelight_l\", \"strobelight_r\"); the texture dictionary lacks \"vehiclespclights\" and "
       "\"vehiclespclights_on\": add both, or this car never lights"},
      {"no left node, no lit texture", {{"siren_c"}, {"siren_r"}}, {"vehiclespclights"},
       "the siren cycle begins at the left node and never leaves it, and the model has neither \"siren_l\" nor "
       "\"siren1_l\": add a frame named \"siren_l\" for the left siren light; the texture dictionary lacks "
       "\"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights"},
      {"no left nodes", {{"siren_c"}, {"siren_r"}, {"strobelight_r"}}, kBoth, "neither cycle can start"},
      // Each cycle says what keeps it dark: the sirens their materials, the strobes their missing left node.
      {"no light material where the sirens reach, no left strobe",
       {{"siren_l", "glass"}, {"siren_c", "glass"}, {"siren_r", "glass"}, {"strobelight_r"}}, kBoth,
       "the siren nodes the cycle reaches (\"siren_l\", \"siren_c\", \"siren_r\") have no object with a material "
       "using \"vehiclespclights\": give those lights' materials that texture; the strobe cycle begins at "
       "\"strobelight_l\" and never leaves it"},
      // The cycle steps through a node it finds, lit or not.
      {"dark left node, lit centre", {{"siren_l", "glass"}, {"siren_c"}}, kBoth, ""},
      {"left strobe alone", {{"strobelight_l"}}, kBoth, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [model, dictionary] = Read(VehicleWith(c.nodes), c.textures);
    const std::string never = NeverLightsWords(JudgeStages(model, dictionary, {}));
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(never.rfind(c.verdict, 0), 0u) << never;
    // An empty expectation is a prefix of any text and would pass above whatever was said. This
    // check makes the sentence empty exactly when the row says that the car lights.
    EXPECT_EQ(std::string(c.verdict).empty(), never.empty()) << never;
    if (!never.empty()) {
      // The rows may quote only the beginning, so the ending common to all these sentences is
      // checked apart.
      EXPECT_NE(never.find(", or this car never lights"), std::string::npos);
    }
  }

  // A pattern starts where it says: a centre node alone lights under "c100",
  // and a pattern that leaves out the only node lights nothing.
  const auto [model, dictionary] = Read(VehicleWith({{"siren_c"}}), kBoth);
  // Patterns holds pointers into these readings, so they are kept in named locals that outlive the
  // calls below.
  const lights::PatternReading centre = lights::ReadPattern("c100", lights::PatternKind::Siren);
  const lights::PatternReading sides = lights::ReadPattern("l100 r100", lights::PatternKind::Siren);
  // Stops the test here if a text was not read, since the expectations below would then be about a
  // pattern that was never parsed.
  ASSERT_TRUE(centre.Ok() && sides.Ok());
  // Under the default cycle this same car stays dark, because siren_c lies behind the missing left
  // node; "c100" begins at the centre and needs no other node.
  EXPECT_EQ(NeverLightsWords(JudgeStages(model, dictionary, {Patterns{&centre.pattern, nullptr}})), "");
  EXPECT_EQ(NeverLightsWords(JudgeStages(model, dictionary, {Patterns{&sides.pattern, nullptr}})),
            "the model's siren pattern \"l100 r100\" lights only positions the model has no node for, or this car "
            "never lights");
}

// A reason's facts in a line, for the table below.
std::string Facts(const Reason& r) {
  // Copied into a std::string because a string_view cannot be joined to the literals below with +.
  const std::string node(r.node.Name());
  const std::string cycle = r.cycle == Cycle::Siren ? "siren" : "strobe";
  // Present only where a reason names a frame, as for a misnamed one: "missing siren_r (frame
  // Siren_R)". Otherwise it is empty and the line ends without it.
  const std::string frame = r.frame.empty() ? "" : " (frame " + r.frame + ")";
  std::string textures;
  // Each name brings its own leading space, so none, one or two of them follow the words before
  // without further care.
  for (const std::string_view texture : r.textures) textures += " " + std::string(texture);
  switch (r.kind) {
    case ReasonKind::NoLightNode: return "no light node";
    case ReasonKind::NodeMissing: return "missing " + node + frame;
    // `once` tells a cycle that got some way before it stopped from one held at its first node:
    // with siren_l and siren_c but no right node the line reads "siren cycle held at siren_r after
    // once".
    case ReasonKind::CycleHeld: return cycle + " cycle held at " + node + (r.once ? " after once" : "") + frame;
    case ReasonKind::PatternDark: return cycle + " pattern " + r.pattern + " dark";
    // Here `other` is the missing node at which the cycle stands still; for a superseded node it
    // is the one tried before it.
    case ReasonKind::NotReached: return "not reached " + node + ", held at " + std::string(r.other.Name());
    case ReasonKind::Superseded: return "superseded " + node + " by " + std::string(r.other.Name());
    case ReasonKind::PatternSkips: return cycle + " pattern skips " + node;
    case ReasonKind::NoObject: return "no object on " + node;
    // The second number counts materials that already have the lit texture, not working lights. A
    // siren_c whose material uses vehiclespclights_on gives "1 objects, 1 lit", while one with a
    // misspelt texture gives "1 objects, 0 lit".
    case ReasonKind::NoLightMaterial:
      return "no light material on " + node + ": " + std::to_string(r.objects) + " objects, " +
             std::to_string(r.materials) + " lit";
    case ReasonKind::AlwaysLit: return "always lit " + r.frame + ": " + std::to_string(r.materials);
    case ReasonKind::DictionaryLacks: return "dictionary lacks" + textures;
    case ReasonKind::TextureNearMiss:
      return "near miss " + r.written + " for" + textures + (r.inDictionary ? " in the dictionary" : " in a material");
  }
  // Reached only by a kind the switch does not name; "?" equals no expected line, so such a reason
  // fails its row.
  return "?";
}

// Every reason that stands in the way, each with the facts a fix needs, and
// whether the car then lights only some of its nodes.
TEST(Judge, ReasonsCarryTheirFacts) {
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    std::vector<std::string> textures;
    const char* siren;  // the siren pattern; "" for the default cycle
    // Compared as a whole list, so the order counts and a reason too many fails like a missing
    // one.
    std::vector<std::string> reasons;
    // True when some of the nodes the car has light and others do not. A missing node does not
    // count: with siren_l, siren_c and a misnamed Siren_R the two real nodes both light, so it is
    // false. It is also false for a car that lights nothing.
    bool partly;
  };
  // In the row with "l100 r100" the car has only siren_c and strobelight_l. The pattern calls for
  // siren_l and siren_r, which are missing, and passes over siren_c; the strobes, having no
  // pattern, run their default cycle and stop at strobelight_r after one flash. That flash beside
  // a dark siren_c makes the car light partly.
  const Case cases[] = {
      {"complete", kFullSet, kBoth, "", {}, false},
      {"no node, no light textures", {{"lamp"}}, {"body"}, "",
       {"no light node", "dictionary lacks vehiclespclights vehiclespclights_on"}, false},
      {"held at a missing left node", {{"siren_c"}, {"siren_r"}, {"strobelight_l"}, {"strobelight_r"}}, kBoth, "",
       {"missing siren_l", "siren cycle held at siren_l", "not reached siren_c, held at siren_l",
        "not reached siren_r, held at siren_l"},
       true},
      {"an always-lit centre", {{"siren_l"}, {"siren_c", "vehiclespclights_on"}, {"siren_r"}}, kBoth, "",
       {"no light material on siren_c: 1 objects, 1 lit", "always lit siren_c: 1"}, true},
      {"a right node misnamed by case", {{"siren_l"}, {"siren_c"}, {"Siren_R"}}, kBoth, "",
       {"missing siren_r (frame Siren_R)", "siren cycle held at siren_r after once (frame Siren_R)"}, false},
      {"a second name behind the first", {{"siren_l"}, {"siren1_l"}, {"siren_r"}}, kBoth, "",
       {"superseded siren1_l by siren_l"}, true},
      {"a pattern of positions without nodes", {{"siren_c"}, {"strobelight_l"}}, kBoth, "l100 r100",
       {"missing siren_l", "missing siren_r", "missing strobelight_r", "siren pattern l100 r100 dark",
        "strobe cycle held at strobelight_r after once", "siren pattern skips siren_c"},
       true},
      {"textures misnamed", {{"siren_l", "vehiclesplights"}, {"siren_r"}}, {"vehiclespclights", "VehicleSPClights_on"},
       "",
       {"no light material on siren_l: 1 objects, 0 lit", "dictionary lacks vehiclespclights_on",
        "near miss VehicleSPClights_on for vehiclespclights_on in the dictionary",
        "near miss vehiclesplights for vehiclespclights in a material"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [model, dictionary] = Read(VehicleWith(c.nodes), c.textures);
    const lights::PatternReading siren = lights::ReadPattern(c.siren, lights::PatternKind::Siren);
    // A null pointer selects the default cycle, so a text that was not read as a pattern leaves
    // the sirens to it. The strobes have no pattern in any row.
    const Verdict verdict = JudgeStages(model, dictionary, {Patterns{siren.Ok() ? &siren.pattern : nullptr, nullptr}});
    std::vector<std::string> reasons;
    // Turned into lines first, so that a failed comparison prints two readable lists.
    for (const Reason& reason : verdict.reasons) reasons.push_back(Facts(reason));
    EXPECT_EQ(reasons, c.reasons);
    EXPECT_EQ(verdict.LightsPartly(), c.partly);
  }
}

// A pattern, unlike the default cycle, does not stall at a position without a node: that phase
// stays dark for its full time and the next one follows.
TEST(Judge, PatternsShowEachPhaseAndLeaveMissingNodesDark) {
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    const char* siren;   // pattern texts; "" for the default cycle
    const char* strobe;
    const char* line;
    const char* node;
    const char* note;
  };
  // In the pattern texts a letter with a number is a position lit for that many milliseconds, and
  // a minus with a number is a dark phase. "l80 -40 l80 -40 r80 -40 r80 -40" has two left phases,
  // hence the note "(80, 80 ms)" for siren_l. The second-name row shows that "l" means the
  // position, not the name: with only siren1_l in the model, that node serves it.
  const Case cases[] = {
      {"double flash", kFullSet, "l80 -40 l80 -40 r80 -40 r80 -40", "",
       "sirens: the model's pattern \"l80 -40 l80 -40 r80 -40 r80 -40\": \"siren_l\" 80 ms → dark 40 ms → "
       "\"siren_l\" 80 ms → dark 40 ms → \"siren_r\" 80 ms → dark 40 ms → \"siren_r\" 80 ms → dark 40 ms → "
       "repeating",
       "siren_l", "lights in the pattern's left phases (80, 80 ms): 1 material switches to \"vehiclespclights_on\""},
      {"a position the pattern leaves out", kFullSet, "l200 r200", "", "\"siren_l\" 200 ms → \"siren_r\" 200 ms",
       "siren_c", "found, but the model's pattern does not use it"},
      {"missing centre, left under its second name", {{"siren1_l"}, {"siren_r"}}, "l100 c100 r100", "",
       "\"siren1_l\" 100 ms → centre (no node, dark) 100 ms → \"siren_r\" 100 ms → repeating", "siren_c",
       "missing; the pattern's centre phases (100 ms) stay dark"},
      {"strobe pattern with one strobe node", {{"siren_l"}, {"strobelight_l"}}, "", "l50 -50 r50 -50",
       "strobes: the model's pattern \"l50 -50 r50 -50\": \"strobelight_l\" 50 ms → dark 50 ms → right (no node, "
       "dark) 50 ms → dark 50 ms → repeating",
       "strobelight_r", "missing; the pattern's right phases (50 ms) stay dark"},
      {"a strobe pattern leaves the default siren cycle", {{"siren_l"}, {"siren_r"}, {"strobelight_l"}}, "",
       "r100", "sirens: no centre node", "strobelight_l", "found, but the model's pattern does not use it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [model, dictionary] = Read(VehicleWith(c.nodes), kBoth);
    const lights::PatternReading siren = lights::ReadPattern(c.siren, lights::PatternKind::Siren);
    const lights::PatternReading strobe = lights::ReadPattern(c.strobe, lights::PatternKind::Strobe);
    // Each cycle gets its pattern or null on its own, so a row can set one and leave the other at
    // its default, as the last row does.
    const Verdict verdict =
        JudgeStages(model, dictionary, {Patterns{siren.Ok() ? &siren.pattern : nullptr, strobe.Ok() ? &strobe.pattern : nullptr}});
    const std::string lines = Joined(VehicleLines(verdict));
    EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    const std::string note = NodeNote(verdict, Id(c.node));
    EXPECT_NE(note.find(c.note), std::string::npos) << note;
  }
}

// Stages: every stage's cycles phase by phase, a node's note per stage where
// the stages differ, and a node that lights in any stage lights.
TEST(Judge, StagesAreEachDescribed) {
  const auto read = [](const char* text, lights::PatternKind kind) { return lights::ReadPattern(text, kind); };
  // Kept for the whole test, because both blocks below pass pointers to these patterns.
  const lights::PatternReading wigWag = read("l200 r200", lights::PatternKind::Siren);
  const lights::PatternReading centre = read("c100 -100", lights::PatternKind::Siren);
  const lights::PatternReading strobes = read("l50 -50", lights::PatternKind::Strobe);
  {
    const auto [model, dictionary] = Read(VehicleWith(kFullSet), kBoth);
    // Stage 1 sets only the sirens, stage 2 both cycles and stage 3 neither, so each way of
    // falling back to a default cycle occurs once.
    const Verdict verdict = JudgeStages(model, dictionary,
                                        {{&wigWag.pattern, nullptr}, {&centre.pattern, &strobes.pattern}, {}});
    const std::string lines = Joined(VehicleLines(verdict));
    for (const char* line : {
             "stage 1 sirens: the model's pattern \"l200 r200\": \"siren_l\" 200 ms → \"siren_r\" 200 ms",
             "stage 1 strobes: \"strobelight_l\" and \"strobelight_r\" alternate every 100 ms; the first "
             "\"strobelight_l\" after switching on: one drawing",
             "stage 2 sirens: the model's pattern \"c100 -100\": \"siren_c\" 100 ms → dark 100 ms",
             "stage 2 strobes: the model's pattern \"l50 -50\": \"strobelight_l\" 50 ms → dark 50 ms",
             "stage 3 sirens: left (\"siren_l\", 150 ms; the first after switching on: one drawing) → centre",
         }) {
      EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    }
    // A labelled line has a space before "sirens:", as in "stage 1 sirens:", so a newline directly
    // before the word means that a stage was not named.
    EXPECT_EQ(lines.find("\nsirens:"), std::string::npos) << "every cycle line names its stage";
    // Compared whole, to hold the order of the stages and the "; " between them as well as the
    // words. siren_c differs in all three: unused by "l200 r200", lit for 100 ms by "c100 -100"
    // and for 150 ms by the default cycle.
    EXPECT_EQ(NodeNote(verdict, Id("siren_c")),
              "stage 1: found, but the model's pattern does not use it; "
              "stage 2: lights in the pattern's centre phases (100 ms): 1 material switches to "
              "\"vehiclespclights_on\"; "
              "stage 3: lights for 150 ms in the centre phase: 1 material switches to \"vehiclespclights_on\"");
    EXPECT_EQ(NodeNote(verdict, Id("siren_l")).rfind("stage 1: lights in the pattern's left phases", 0), 0u);
  }
  {
    // A centre node alone: the default cycle of stage 1 stalls at the left, stage 2's pattern lights it.
    const auto [model, dictionary] = Read(VehicleWith({{"siren_c"}}), kBoth);
    // One stage without patterns must give the same result as an empty list of stages: the default
    // cycle waits at the missing left node.
    const Verdict one = JudgeStages(model, dictionary, {{}});
    EXPECT_FALSE(NeverLightsWords(one).empty()) << "one stage: as without stages";
    // The first stage still lights nothing, but one stage that reaches the node is enough to keep
    // the car from being called dark.
    const Verdict two = JudgeStages(model, dictionary, {{}, {&centre.pattern, nullptr}});
    EXPECT_EQ(NeverLightsWords(two), "");
    EXPECT_TRUE(two.Node(Id("siren_c")).lights);
  }
}

// The left node gets two objects, which become geometries 1 and 2 as the chassis holds geometry 0;
// the right node's single object is geometry 3 and keeps its usual two materials for comparison.
TEST(Judge, CountsObjectsAndLightSlotsIncludingRepeats) {
  modelfile::Model desc = VehicleWith({{"siren_l", "vehiclespclights", 2}, {"siren_r"}});
  // The left node's objects: light, a repeat of it, glass.
  for (std::size_t g : {1, 2}) {
    // The second list has one entry per material slot: -1 for a material of its own, or the index
    // of the earlier slot it repeats, so slot 1 is slot 0 again.
    desc.geometries[g] = {{{"vehiclespclights", ""}, {"vehiclespclights", ""}, {"glass", ""}}, {-1, 0, -1}};
  }
  const auto [model, dictionary] = Read(desc, kBoth);
  const Verdict verdict = JudgeStages(model, dictionary, {});
  EXPECT_EQ(verdict.Node(Id("siren_l")).objects, 2u);
  // Two slots with the light texture on each of two objects: the repeated slot counts again and
  // glass does not, which makes 4. Counting distinct materials would give 2.
  EXPECT_EQ(verdict.Node(Id("siren_l")).lightMaterials, 4u);
  EXPECT_EQ(verdict.Node(Id("siren_r")).objects, 1u);
  EXPECT_EQ(verdict.Node(Id("siren_r")).lightMaterials, 1u);
}

// Holds both edges of "close": an exact name is no near miss, and neither is one too far away.
// Names off by letter case alone do count.
TEST(Judge, NearMissesNeedCloseButNotExactNames) {
  struct Case {
    const char* name;
    const char* meant;  // empty: not a near miss
  };
  // By letters added or left out, "vehiclepclight" is two away from "vehiclespclights" and still
  // counts, while "vehiclelights" is three away and does not. "vehiclespclights_o" lies two from
  // the light texture but one from the lit one, so the nearer name is expected.
  const Case cases[] = {
      {"vehiclespclights", ""},
      {"vehiclespclights_on", ""},
      {"VEHICLESPCLIGHTS", "vehiclespclights"},
      {"vehiclespclight", "vehiclespclights"},
      {"vehiclepclight", "vehiclespclights"},
      {"vehiclespclights_o", "vehiclespclights_on"},
      {"vehiclespclightson", "vehiclespclights_on"},
      {"vehiclelights", ""},
      {"vehiclespclights_offline", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The model has no materials, so a near miss can come only from the dictionary's single name.
    const Verdict verdict = JudgeStages(modelfile::Model{}, modelfile::Dictionary{{c.name}}, {});
    if (*c.meant == '\0') {
      EXPECT_TRUE(verdict.nearMisses.empty());
    } else {
      // Must hold before element 0 is read, hence ASSERT. It also demands a single report for a
      // name that resembles both textures.
      ASSERT_EQ(verdict.nearMisses.size(), 1u);
      EXPECT_EQ(verdict.nearMisses[0].meant, c.meant);
      EXPECT_TRUE(verdict.nearMisses[0].inDictionary);
    }
  }
}

}  // namespace
}  // namespace verdict
