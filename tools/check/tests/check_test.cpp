// The one check against what the light code does: on the Windows build the
// drives are Kestrune.asi's own, in the test host under wine. The verdict and
// the drive give one answer for every model of the equivalence set, and each
// reason a car never lights belongs to a model that the plugin leaves dark
// and lights once that reason is fixed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check/check.hpp"
#include "drive/drive.hpp"
#include "drive/equivalence_cases.hpp"
#include "verdict/host_model.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/writer.hpp"
#include "drive/settings_patterns.hpp"
#include "verdict/words.hpp"

namespace {

namespace w = modelfile::writer;

// Opened in binary so the text has the file's own bytes, line ends included. A file that can't be
// opened is recorded as a failure, but EXPECT does not stop here: the caller gets an empty string
// and goes on.
std::string PackageIni() {
  std::ifstream file(KESTRUNE_SOURCE_DIR "/package/Kestrune.ini", std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "package/Kestrune.ini";
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The rows and each frame's lit values run in parallel: the index of a name in rows is also its
// index in lit. A name without a row gives false, just like a row that stays dark. When a name has
// several rows, a dark one doesn't end the search, so one lit row is enough.
bool LitInSomeFrame(const drive::Timeline& timeline, const std::string& node) {
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    if (timeline.rows[row] != node) continue;
    for (const drive::Timeline::Frame& frame : timeline.frames) {
      if (frame.lit[row]) return true;
    }
  }
  return false;
}

// Asks the timeline frame by frame and stops at the first lit one. A timeline without frames gives
// false.
bool AnyLit(const drive::Timeline& timeline) {
  for (std::size_t f = 0; f < timeline.frames.size(); ++f) {
    if (timeline.AnyLit(f)) return true;
  }
  return false;
}

// A node the verdict says the plugin lights is one the plugin's drive lit,
// and the reverse; a material made with the lit texture counts for neither.
TEST(Check, TheVerdictAndTheDriveSayAlikeWhatLights) {
  const std::vector<drive::EquivalenceCase> cases = drive::EquivalenceCases(PackageIni());
  bool sawAlwaysLit = false;
  for (const drive::EquivalenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const and gone through a second time below, so the plugin's path goes into a
    // copy.
    drive::DriveSettings settings = c.settings;
    settings.plugin = KESTRUNE_PLUGIN;
    const drive::Timeline drive = drive::Drive(settings);
    // The patterns come from the same model settings that the drive above ran with, so the verdict
    // and the drive judge the same phases.
    const drive::StageReadings patterns(c.settings.model);
    const verdict::Verdict verdict = verdict::JudgeStages(c.files.model, c.files.dictionary, patterns.View());
    // The verdict's nodes lead the comparison, and LitInSomeFrame looks each one up in the drive
    // by name. A node the verdict reports but the drive has no row for must therefore be one that
    // does not light.
    for (const verdict::NodeReport& node : verdict.nodes) {
      EXPECT_EQ(node.lights, LitInSomeFrame(drive, std::string(node.name)))
          << node.name << ": " << verdict::NodeNote(verdict, node.id);
      // Gathered over all the cases and checked after the loop. If the set lost its last model
      // with an always lit material, the comparison would still pass without having tried that
      // rule, and the check below would say so.
      sawAlwaysLit = sawAlwaysLit || node.alwaysLitMaterials > 0;
    }
  }
  EXPECT_TRUE(sawAlwaysLit) << "the set holds a model with a material made with the lit texture";

  // That model's centre: never lit, and the verdict says why and what to do.
  for (const drive::EquivalenceCase& c : cases) {
    if (c.name != "centre-lit-from-the-start-file") continue;
    const verdict::Verdict verdict = verdict::JudgeStages(c.files.model, c.files.dictionary, {});
    // The node is found by its place in the siren cycle, not by name; the next check makes sure
    // that this place is "siren_c" before its report and note are read.
    const verdict::NodeId centre = verdict::PositionNode(verdict::Cycle::Siren, lights::kSirenCentre);
    EXPECT_EQ(centre.Name(), "siren_c");
    EXPECT_FALSE(verdict.Node(centre).lights);
    EXPECT_EQ(verdict::NodeNote(verdict, centre),
              "found, but none of the materials of its 1 object use \"vehiclespclights\", so the plugin switches "
              "nothing on it; its material showing \"vehiclespclights_on\" glow all the time, whether the lights "
              "are on or off");
    // Each line gets a line break at its end. The text looked for below ends in one too, so it has
    // to reach the end of a line and can't match where more words follow.
    std::string lines;
    for (const std::string& line : verdict::VehicleLines(verdict)) lines += line + "\n";
    EXPECT_NE(lines.find("a material of the frame \"siren_c\" shows \"vehiclespclights_on\" all the time, so it "
                         "glows whether the lights are on or off: give it \"vehiclespclights\" instead, which the "
                         "plugin switches to \"vehiclespclights_on\" while the light is lit\n"),
              std::string::npos)
        << lines;
  }
}

// An aggregate, so the case table names only what departs from the norm: {"siren_l"} has the light
// texture, while {"siren_l", "glass"} has no material that the plugin switches.
struct Node {
  std::string name;  // empty: a frame left unnamed
  std::string texture = "vehiclespclights";
};

// A chassis with a body, then one frame per node with one object: the node's
// texture and glass.
std::string ModelBytes(const std::vector<Node>& nodes) {
  modelfile::Model desc;
  // The chassis is frame 0 and has no parent, hence -1. Each node's frame added below names parent
  // 0, so this entry has to stay first.
  desc.frames = {{"chassis", -1}};
  desc.geometries = {{{{"body", ""}}, {}}};
  desc.atomics = {{0, 0}};
  for (const Node& node : nodes) {
    // Both sizes are read before the pushes below, so they are the indices the new frame and
    // geometry are about to get. For the first node both lists hold one entry, which gives the
    // pair {1, 1}. Moved after the pushes, this line would point one past the end of each list.
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size()),
                            static_cast<std::uint32_t>(desc.geometries.size())});
    desc.frames.push_back({node.name, 0});
    // The second material is glass in each case. A node whose own texture is "glass" thus has two
    // glass materials and none with the light texture.
    desc.geometries.push_back({{{node.texture, ""}, {"glass", ""}}, {}});
  }
  return w::WriteModel(desc);
}

// Has the shape of the check's runner: the caller chooses the model, script and length, and only
// the plugin's path is set here, in a copy. The problems pointer is handed on as it is, and the
// direct call below gives null.
drive::Timeline PluginDrive(const drive::DriveSettings& settings, std::vector<std::string>* problems) {
  drive::DriveSettings withPlugin = settings;
  withPlugin.plugin = KESTRUNE_PLUGIN;
  return drive::Drive(withPlugin, problems);
}

// Each reason a car never lights, on the model that shows it: the plugin
// lights nothing on that model, and lights something once the model is
// changed as the reason says.
TEST(Check, EachReasonACarNeverLightsIsWhatThePluginDoes) {
  const std::vector<std::string> both = {"body", "vehiclespclights", "vehiclespclights_on"};
  const std::vector<Node> full = {{"siren_l"}, {"siren_c"}, {"siren_r"}, {"strobelight_l"}, {"strobelight_r"}};
  // One broken car and the same car mended. The reason must hold each text in says and none in
  // not_, which has its underscore because "not" is a reserved word in C++. An empty not_ asks
  // nothing more.
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    std::vector<std::string> textures;
    std::vector<std::string> says;  // the reason holds each of these
    std::vector<std::string> not_;  // and none of these
    std::vector<Node> fixedNodes;
    std::vector<std::string> fixedTextures;
  };
  // Each mended car changes just enough to light something. In the first case the centre and right
  // sirens have the light texture, yet stay dark because the cycle can't leave the unnamed left
  // node. The mended car names that node and leaves the strobes as glass, so the strobe's reason
  // was real but need not be cured for the car to light.
  const Case cases[] = {
      {"a police car whose left siren frame was left unnamed, strobes without a light material",
       {{""}, {"siren_c"}, {"siren_r"}, {"strobelight_l", "glass"}, {"strobelight_r", "glass"}},
       both,
       {"the siren cycle begins at the left node and never leaves it, and the model has neither \"siren_l\" nor "
        "\"siren1_l\": add a frame named \"siren_l\" for the left siren light; ",
        "the strobe nodes the cycle reaches (\"strobelight_l\", \"strobelight_r\") have no object with a material "
        "using \"vehiclespclights\": give those lights' materials that texture, or this car never lights"},
       {"no light node that the cycles reach"},
       {{"siren_l"}, {"siren_c"}, {"siren_r"}, {"strobelight_l", "glass"}, {"strobelight_r", "glass"}},
       both},
      {"no left siren node and no strobes",
       {{"siren_c"}, {"siren_r"}},
       both,
       {"the siren cycle begins at the left node and never leaves it", "add a frame named \"siren_l\""},
       {"strobe"},
       {{"siren1_l"}, {"siren_c"}, {"siren_r"}},
       both},
      {"no left node in either cycle",
       {{"siren_c"}, {"siren_r"}, {"strobelight_r"}},
       both,
       {"neither cycle can start: the sirens start at \"siren_l\" (or \"siren1_l\") and the strobes at "
        "\"strobelight_l\"; add the missing left node, or this car never lights"},
       {},
       {{"siren_c"}, {"siren_r"}, {"strobelight_l"}, {"strobelight_r"}},
       both},
      {"no light texture in the dictionary",
       full,
       {"body"},
       {"the texture dictionary lacks \"vehiclespclights\" and \"vehiclespclights_on\": add both, or this car "
        "never lights"},
       {},
       full,
       both},
      {"no lit texture in the dictionary",
       full,
       {"vehiclespclights"},
       {"the texture dictionary lacks \"vehiclespclights_on\": add it beside \"vehiclespclights\""},
       {},
       full,
       both},
      {"no light node",
       {{"lamp_l"}, {"lamp_r"}},
       both,
       {"the model has no light node: name the frames of its lights \"siren_l\", \"siren_c\", \"siren_r\""},
       {},
       {{"siren_l"}, {"lamp_r"}},
       both},
      {"no light material anywhere",
       {{"siren_l", "glass"}, {"siren_c", "glass"}, {"siren_r", "glass"}, {"strobelight_l", "glass"},
        {"strobelight_r", "glass"}},
       both,
       {"the siren nodes the cycle reaches (\"siren_l\", \"siren_c\", \"siren_r\") have no object with a material "
        "using \"vehiclespclights\"",
        "; the strobe nodes the cycle reaches (\"strobelight_l\", \"strobelight_r\") have no object"},
       {},
       {{"siren_l", "glass"}, {"siren_c"}, {"siren_r", "glass"}, {"strobelight_l", "glass"},
        {"strobelight_r", "glass"}},
       both},
      {"strobes only, without a light material",
       {{"strobelight_l", "glass"}, {"strobelight_r", "glass"}},
       both,
       {"the strobe nodes the cycle reaches (\"strobelight_l\", \"strobelight_r\") have no object with a material "
        "using \"vehiclespclights\""},
       {"siren"},
       {{"strobelight_l"}, {"strobelight_r", "glass"}},
       both},
      {"strobes only, no left strobe",
       {{"strobelight_r"}},
       both,
       {"the strobe cycle begins at \"strobelight_l\" and never leaves it, and the model has no such node: add a "
        "frame named \"strobelight_l\" for the left strobe"},
       {"siren"},
       {{"strobelight_l"}, {"strobelight_r"}},
       both},
      {"every light made with the lit texture",
       {{"siren_l", "vehiclespclights_on"}, {"siren_c", "vehiclespclights_on"}, {"siren_r", "vehiclespclights_on"}},
       both,
       {"give those lights' materials that texture instead of \"vehiclespclights_on\", which glows all the time "
        "and is never switched"},
       {},
       {{"siren_l"}, {"siren_c", "vehiclespclights_on"}, {"siren_r", "vehiclespclights_on"}},
       both},
  };
  check::CheckOptions options;
  // The scripted key presses are a sixth of the drive apart at the closest, here 1200 / 6 = 200
  // ms. That is above the 150 ms the plugin wants between two presses it takes; under 900 ms some
  // presses would be lost.
  options.ms = 1200;
  // Set for the broken cars as well, so that a car left undriven is the verdict's doing and not
  // the lack of a runner.
  options.runner = PluginDrive;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const check::CheckResult broken = check::CheckModel(ModelBytes(c.nodes), "car.dff",
                                                        w::WriteDictionary(c.textures), "car.txd", options);
    // ASSERT leaves the whole test, later cases included: after a reading error the words checked
    // below would say nothing about the lights.
    ASSERT_TRUE(broken.errors.empty());
    const std::string& reason = broken.words.neverLights;
    for (const std::string& text : c.says) EXPECT_NE(reason.find(text), std::string::npos) << reason;
    for (const std::string& text : c.not_) EXPECT_EQ(reason.find(text), std::string::npos) << reason;
    EXPECT_FALSE(broken.Driven()) << "a car that never lights is not driven";
    // The notes must carry the same reason in full after "verdict: ", not a shorter wording of
    // their own.
    EXPECT_NE(broken.notes.find("verdict: " + reason), std::string::npos) << broken.notes;

    // The plugin itself, on the same model: nothing lights.
    const auto read = [](const std::string& model, const std::vector<std::string>& textures) {
      // A model or dictionary that fails to read makes std::get throw, which fails the test. It
      // can't pass for a car that merely stays dark.
      return verdict::HostModelOf(
          std::get<modelfile::Model>(modelfile::ReadModel(model, "car.dff")),
          std::get<modelfile::Dictionary>(modelfile::ReadDictionary(w::WriteDictionary(textures), "car.txd")));
    };
    // The check does not drive a car it finds dark, so this drive is put together by hand, with
    // the length the check would use and a script made for that length.
    drive::DriveSettings settings;
    settings.ms = options.ms;
    settings.script = drive::DefaultScript(options.ms);
    settings.hostModel = read(ModelBytes(c.nodes), c.textures);
    EXPECT_FALSE(AnyLit(PluginDrive(settings, nullptr)));

    // The mended car goes through the whole check, so its timeline comes from PluginDrive by way
    // of the runner, and the verdict must have no reason left.
    const check::CheckResult fixed = check::CheckModel(ModelBytes(c.fixedNodes), "car.dff",
                                                       w::WriteDictionary(c.fixedTextures), "car.txd", options);
    EXPECT_EQ(fixed.words.neverLights, "");
    EXPECT_TRUE(AnyLit(fixed.timeline)) << "the fix lights the car";
  }
}

// A geometry whose bin mesh draws a triangle in another material than its
// triangle list gives it: the notes say so in one line, after the verdict's.
TEST(Check, SaysWhereTheBinMeshAndTheTriangleListDisagree) {
  modelfile::Model model;
  model.frames = {{"chassis", -1}};
  modelfile::Geometry body;
  body.materials = {{"body", ""}, {"vehiclelights128", ""}};
  // Four corners of a square, cut into two triangles along the line from corner 0 to corner 2.
  body.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  body.triangles = {{0, 1, 2}, {0, 2, 3}};
  body.triangleMaterials = {0, 1};
  body.hasBinMesh = true;
  // The bin mesh draws both triangles in material 1, while the list above gives the first one
  // material 0 and the second material 1. Only the first differs, hence the "1 triangle" expected
  // below.
  body.drawn = {{{0, 1, 2}, 1}, {{0, 2, 3}, 1}};
  model.geometries = {body};
  model.atomics = {{0, 0}};
  check::CheckOptions options;
  options.drive = false;
  const check::CheckResult result =
      check::CheckModel(w::WriteModel(model), "car.dff", w::WriteDictionary({"body"}), "car.txd", options);
  ASSERT_TRUE(result.errors.empty());
  const std::string line =
      "- geometry 0 (frame \"chassis\"): the bin mesh draws 1 triangle in other materials than the triangle list "
      "gives them\n";
  // Checked first because the sizes are unsigned: with notes shorter than the line, the
  // subtraction below would wrap round to a huge start and substr would throw.
  ASSERT_GE(result.notes.size(), line.size());
  // Comparing the tail, not searching, also proves that the line comes last.
  EXPECT_EQ(result.notes.substr(result.notes.size() - line.size()), line) << result.notes;
}

}  // namespace
