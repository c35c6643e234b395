// The command line's conversion: a car's pieces listed by their ids, pieces
// made light nodes in their colours, and the car's own parts never renamed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "cli/program.hpp"
#include "cli/tests/program_run.hpp"
#include "mend/light_texture.hpp"
#include "modelfile/tests/part_frames_car.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"
#include "modelfile/tests/roof_bar_car.hpp"

namespace {

namespace fs = std::filesystem;
namespace w = modelfile::testing;

using cli::Outcome;
using cli::Read;
using cli::Write;

// Runs made through this name the same picture file, in the system's temporary folder rather than
// in `folder_`. The qualified call picks cli's two-argument helper, which returns the status and
// both output streams as text.
Outcome RunProgram(const std::vector<std::string>& arguments) { return cli::RunProgram(arguments, "kestrune-pieces-test.svg"); }

// Gives each test a folder of its own with the roof bar car and its dictionary. Runs are told only
// of the .dff; the .txd goes with it by sharing its folder and stem, so a test that writes another
// car keeps the two names alike.
class Pieces : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kestrune-pieces-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown. A stale out/car.dff would fail the check that
    // a refusal writes nothing.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Write(folder_ / "car.dff", w::WriteModel(modelfile::tests::RoofBarCar()));
    // Neither light texture is in this dictionary, so a mend that lights a piece has to add both.
    Write(folder_ / "car.txd", w::Serialize(w::PcDictionaryChunk({"body", "vehiclegrunge256"})));
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string In(const char* name) const { return (folder_ / name).string(); }
  fs::path folder_;
};

TEST_F(Pieces, ListsEachPieceByItsId) {
  // An id reads frame, material index, then the piece's number within that material: chassis/1/0
  // and chassis/1/1 are two pieces of the chassis's second material. The whole output is compared,
  // so the order, spacing and three decimals are fixed too.
  const Outcome run = RunProgram({"--model", In("car.dff"), "--pieces"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "chassis/0/0  \"body\"  colour 60,255,0  2 triangles  centre 0.000 0.000 0.500\n"
            "chassis/1/0  \"vehiclegrunge256\"  colour 200,200,200  4 triangles  centre 0.000 0.250 1.500\n"
            "chassis/1/1  \"vehiclegrunge256\"  colour 200,200,200  2 triangles  centre 0.650 1.150 0.700\n"
            "door_lf/0/0  \"vehiclegrunge256\"  colour 255,255,255  2 triangles  centre -1.000 0.500 1.000\n");
}

TEST_F(Pieces, TheRoofBarsHalvesLightRedAndAmber) {
  // Piece chassis/1/0 has four triangles, and its left half is two of them. The option is given in
  // both spellings, with a space and with an equals sign. Only siren_r is given a colour, so
  // siren_l shows the default, red.
  const Outcome run =
      RunProgram({"--model", In("car.dff"), "--mend", In("out"), "--new-node", "siren_l=chassis/1/0/left",
                  "--new-node=siren_r=chassis/1/0/right", "--node-colour", "siren_r=amber"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("mended: the new node \"siren_l\" is made of 2 triangles moved from its pieces, lit red"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("lit amber"), std::string::npos) << run.out;
  const modelfile::ModelResult read = modelfile::ReadModel(Read(folder_ / "out" / "car.dff"), "car.dff");
  ASSERT_TRUE(std::holds_alternative<modelfile::Model>(read));
  const modelfile::Model& model = std::get<modelfile::Model>(read);
  // The car's two geometries come first, then one for each new node: siren_l at 2, siren_r at 3.
  // This has to stop the test, as the indexing below would run past a shorter list.
  ASSERT_EQ(model.geometries.size(), 4u);
  const struct {
    std::size_t geometry;
    mend::LightColour colour;
  } swatches[] = {{2, mend::LightColour::kRed}, {3, mend::LightColour::kAmber}};
  for (const auto& s : swatches) {
    // The dictionary had no light textures, so the mend has to move the coordinates of the taken
    // triangles into the box of the node's colour.
    const mend::SwatchBox box = mend::SwatchOf(s.colour);
    for (const modelfile::TexCoord& uv : model.geometries[s.geometry].texCoords[0]) {
      EXPECT_TRUE(uv.u >= box.u0 && uv.u <= box.u1 && uv.v >= box.v0 && uv.v <= box.v1) << uv.u << " " << uv.v;
    }
    EXPECT_EQ(model.geometries[s.geometry].materials[0].texture, "vehiclespclights");
  }
  // The seat and the door keep their texture.
  EXPECT_EQ(model.geometries[0].materials[1].texture, "vehiclegrunge256");
  EXPECT_EQ(model.geometries[1].materials[0].texture, "vehiclegrunge256");
  const modelfile::DictionaryResult dictionary =
      modelfile::ReadDictionary(Read(folder_ / "out" / "car.txd"), "car.txd");
  ASSERT_TRUE(std::holds_alternative<modelfile::Dictionary>(dictionary));
  // The order is compared as well: the car's two textures stay first and the two light textures
  // follow.
  EXPECT_EQ(std::get<modelfile::Dictionary>(dictionary).textures,
            (std::vector<std::string>{"body", "vehiclegrunge256", "vehiclespclights", "vehiclespclights_on"}));
}

TEST_F(Pieces, RefusesWhatItCannotMake) {
  // Status 2 marks arguments that are wrong in themselves, status 1 a request that cannot be
  // carried out. chassis/1/5 is well formed, but material 1 has only pieces 0 and 1, so it ends in
  // 1; pink is no colour for any car, so it ends in 2. In the second case siren_l takes all of
  // chassis/1/0, so its right half is no longer free for siren_r.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* error;
  } cases[] = {
      {{"--model", In("car.dff"), "--mend", In("out"), "--new-node", "siren_l=chassis/1/5"},
       1,
       "car.dff has no piece \"chassis/1/5\" (--pieces lists them)"},
      {{"--model", In("car.dff"), "--mend", In("out"), "--new-node", "siren_l=chassis/1/0", "--new-node",
        "siren_r=chassis/1/0/right"},
       1,
       "chosen twice"},
      {{"--model", In("car.dff"), "--mend", In("out"), "--new-node", "lamp=chassis/1/0"},
       1,
       "\"lamp\" is not a light node's name"},
      {{"--model", In("car.dff"), "--mend", In("out"), "--new-node", "siren_l=chassis/1/0", "--node-colour",
        "siren_r=red"},
       1,
       "a colour is given to \"siren_r\", which is made from no pieces"},
      {{"--model", In("car.dff"), "--mend", In("out"), "--node-colour", "siren_l=pink"},
       2,
       "--node-colour takes red, blue, amber or white, got 'pink'"},
      {{"--model", In("car.dff"), "--mend", In("out"), "--new-node", "siren_l"}, 2, "--new-node needs NODE=PIECE"},
      {{"--model", In("car.dff"), "--new-node", "siren_l=chassis/1/0"},
       2,
       "--new-node and --node-colour go with --model FILE.dff and --mend DIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const Outcome run = RunProgram(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // The cases share one `out`, so a model written by one of them would also fail those after it.
    EXPECT_FALSE(fs::exists(folder_ / "out" / "car.dff"));
  }
}

// Every part frame the game finds by its name, each with an object, beside a
// maker's own lamp and a near miss.
TEST_F(Pieces, TheCarsOwnPartsAreNeverRenamed) {
  const std::vector<std::string>& parts = modelfile::tests::kPartFrameNames;
  const modelfile::Model model = modelfile::tests::PartFramesCar();
  Write(folder_ / "parts.dff", w::WriteModel(model));
  Write(folder_ / "parts.txd", w::Serialize(w::PcDictionaryChunk({"vehiclespclights", "vehiclespclights_on"})));
  // Each part is asked for as siren_c through --node, which renames a frame. The run must end in 1
  // and point to --new-node instead. A reason follows the first message's colon and is not
  // compared.
  for (const std::string& name : parts) {
    SCOPED_TRACE(name);
    const Outcome run = RunProgram({"--model", In("parts.dff"), "--mend", In("out"), "--node", "siren_c=" + name});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the frame \"" + name + "\" is one of the car's own parts and is never renamed: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(
        run.err.find("Make a new node from its pieces instead: --pieces lists them, then --new-node siren_c=PIECE"),
        std::string::npos)
        << run.err;
  }
  for (const char* name : {"lamp_l"}) {
    // The counterpart to the refusals: the same option renames a frame that is not one of the
    // car's parts, so it is the name that was refused above, not the option.
    const Outcome run =
        RunProgram({"--model", In("parts.dff"), "--mend", In("out"), "--node", std::string("siren_l=") + name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("the frame \"lamp_l\" is renamed \"siren_l\""), std::string::npos) << run.out;
  }
  // Asked for a frame, the mend offers none of the car's parts, and says why.
  const Outcome asked = RunProgram({"--model", In("parts.dff"), "--mend", In("out"), "--node", "siren_l=lamp_l"});
  // With lamp_l taken for siren_l, the near miss Siren_L is left over and is the one frame offered
  // for siren_r. The text is matched across its line breaks, so a part name added to the list
  // would fail it.
  EXPECT_NE(asked.out.find("needs a choice: no frame is the siren's right light: pick the frame to rename "
                           "\"siren_r\"\n  choose from: Siren_L\n  with --node siren_r=FRAME\n  the car's own parts"),
            std::string::npos)
      << asked.out;
  EXPECT_NE(asked.out.find("for a light inside one, --new-node siren_r=PIECE makes a node of its pieces"),
            std::string::npos)
      << asked.out;
  // The near miss, in another letter case, is renamed without being asked.
  const Outcome run = RunProgram({"--model", In("parts.dff"), "--mend", In("out")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the frame \"Siren_L\" is renamed \"siren_l\""), std::string::npos) << run.out;
}

TEST_F(Pieces, HelpShowsAnExample) {
  // The example looked for is the value the roof bar test mends with, so the help shows a piece id
  // that works.
  const Outcome run = RunProgram({"--help"});
  EXPECT_NE(run.out.find("--new-node siren_l=chassis/1/0/left"), std::string::npos);
}

}  // namespace

namespace {

// The roof bar car with two light nodes of its own under the chassis:
// "siren_l" with no object, and "siren_r" whose light material has the
// body's paint key for its colour.
modelfile::Model CarWithEmptyAndDarkNodes() {
  modelfile::Model car = modelfile::tests::RoofBarCar();
  // The roof bar car brings three frames and two geometries, so siren_l becomes frame 3, siren_r
  // frame 4 and the lamp geometry 2. The 1 is the index of the parent frame.
  car.frames.push_back({"siren_l", 1});
  car.frames.push_back({"siren_r", 1, {0.5f, 0, 1}});
  modelfile::Geometry lamp;
  lamp.materials = {{"vehiclespclights", "", {60, 255, 0, 255}}};
  modelfile::tests::Quad(lamp, {modelfile::Vec3{0, 0, 0}, {0.2f, 0, 0}, {0.2f, 0.2f, 0}, {0, 0.2f, 0}}, 0);
  car.geometries.push_back(lamp);
  // Frame 4 with geometry 2. No object names frame 3, which is what leaves siren_l empty.
  car.atomics.push_back({4, 2});
  return car;
}

TEST_F(Pieces, AnEmptyNodeIsOfferedPiecesAndADarkLightMaterialIsNamed) {
  Write(folder_ / "car.dff", w::WriteModel(CarWithEmptyAndDarkNodes()));
  // With both light textures already here, the mend has no reason to move coordinates, which the
  // last check of this test depends on.
  Write(folder_ / "car.txd", w::Serialize(w::PcDictionaryChunk({"body", "vehiclespclights", "vehiclespclights_on"})));
  const Outcome verdict = RunProgram({"--model", In("car.dff")});
  EXPECT_NE(
      verdict.out.find("\"siren_r\": a light material's colour 60,255,0 hides the lit texture (a paint key, "
                       "replaced by the body colour): in the game it stays dark when lit; make the material white"),
      std::string::npos)
      << verdict.out << verdict.err;

  const Outcome waiting = RunProgram({"--model", In("car.dff"), "--mend", In("out")});
  // An open choice is not a failure: the mend ends in 0 and prints what it still needs.
  ASSERT_EQ(waiting.status, 0) << waiting.err;
  // The lamp under siren_r is not offered as a piece. door_lf/0/0 stands first here, though
  // --pieces lists it last for the roof bar car.
  EXPECT_NE(waiting.out.find("needs a choice: \"siren_l\" has no object: pick the pieces of the car to put under it\n"
                             "  choose from: door_lf/0/0, chassis/0/0, chassis/1/0, chassis/1/1\n"),
            std::string::npos)
      << waiting.out;
  EXPECT_NE(waiting.out.find("  with --new-node siren_l=PIECE[,PIECE...]\n"), std::string::npos) << waiting.out;

  const Outcome made =
      RunProgram({"--model", In("car.dff"), "--mend", In("out"), "--new-node", "siren_l=chassis/1/0/left"});
  ASSERT_EQ(made.status, 0) << made.err;
  const modelfile::Model mended =
      std::get<modelfile::Model>(modelfile::ReadModel(Read(folder_ / "out" / "car.dff"), "car.dff"));
  EXPECT_EQ(mended.frames.size(), 5u) << "the node's own frame takes the pieces";
  // The car's two objects, siren_r's lamp, then the new one at index 3. Its frame is also 3,
  // siren_l's own.
  ASSERT_EQ(mended.atomics.size(), 4u);
  EXPECT_EQ(mended.atomics[3].frame, 3u);
  // The dictionary has both light textures: the maker's coordinates are kept.
  EXPECT_EQ(mended.geometries[3].texCoords[0].front().u, 0.25f);
}

TEST_F(Pieces, ANodeWithNoObjectSaysSo) {
  modelfile::Model car = modelfile::tests::RoofBarCar();
  car.frames.push_back({"siren_l", 1});
  car.frames.push_back({"siren_r", 1});
  Write(folder_ / "car.dff", w::WriteModel(car));
  const Outcome run = RunProgram({"--model", In("car.dff")});
  // Both empty nodes share one line, their names joined by a comma.
  EXPECT_NE(run.out.find("\"siren_l\", \"siren_r\" have no object: put pieces of the car under them"),
            std::string::npos)
      << run.out << run.err;
}

}  // namespace
