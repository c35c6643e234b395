// The command line's mends: a car written to the folder given under its own
// names, a pack's archive rewritten, and nothing ever written over an input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "archive/archive.hpp"
#include "archive/writer.hpp"
#include "cli/program.hpp"
#include "cli/tests/program_run.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace w = modelfile::testing;

using cli::Outcome;
using cli::Read;
using cli::Write;

Outcome RunProgram(const std::vector<std::string>& arguments) { return cli::RunProgram(arguments, "kestrune-mend-test.svg"); }

// Every name in a folder, sorted: what a run left there.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so lists could not be compared without this. A folder
  // inside counts as one name and is not entered.
  std::sort(names.begin(), names.end());
  return names;
}

// A car whose left node is named in another letter case, whose right light
// is a frame "lightbar_r" with a material "lamp", with the light texture
// alone in its PC dictionary.
std::string Model() {
  modelfile::Model desc;
  desc.frames.push_back({"chassis", -1, {0, 0, 0}});
  desc.geometries.push_back({{{"body", ""}}, {}});
  desc.atomics.push_back({0, 0});
  const struct { const char* frame; float x; const char* texture; } parts[] = {
      {"Siren_L", -0.5f, "vehiclespclights"}, {"siren_c", 0, "vehiclespclights"}, {"lightbar_r", 0.5f, "lamp"}};
  // Each part adds one frame, one geometry and one atomic that ties the two by index. The tests
  // rely on the places this gives: Siren_L is frame 1, siren_c 2 and lightbar_r 3, with geometries
  // of the same numbers, the chassis being 0. A new part has to go at the end to keep them.
  for (const auto& part : parts) {
    desc.frames.push_back({part.frame, 0, {part.x, 0, 1}});
    desc.geometries.push_back({{{part.texture, ""}}, {}});
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size() - 1),
                            static_cast<std::uint32_t>(desc.geometries.size() - 1)});
  }
  return w::WriteModel(desc);
}

class Mend : public testing::Test {
 protected:
  void SetUp() override {
    // The test's own name in the path keeps tests apart when they run at the same time. The folder
    // is removed before it is made, in case a run that was stopped left files, which Names would
    // list.
    folder_ = fs::temp_directory_path() / ("kestrune-mend-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Write(folder_ / "car.dff", Model());
    Write(folder_ / "car.txd", w::Serialize(w::PcDictionaryChunk({"vehiclespclights"})));
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string In(const char* name) const { return (folder_ / name).string(); }
  fs::path folder_;
};

TEST_F(Mend, WritesTheMendedCarUnderItsOwnNamesAndItsVerdict) {
  // The two options name things in opposite order: --node takes the wanted name first
  // (siren_r=lightbar_r), --material-texture the present one first (lamp=vehiclespclights).
  // Siren_L needs no option, since it differs from siren_l in letter case alone.
  const Outcome run = RunProgram({"--model", In("car.dff"), "--mend", In("out"), "--node", "siren_r=lightbar_r",
                              "--material-texture", "lamp=vehiclespclights"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("mended: the frame \"Siren_L\" is renamed \"siren_l\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("mended: the frame \"lightbar_r\" is renamed \"siren_r\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("mended: \"vehiclespclights_on\" is made from \"vehiclespclights\", brightened"),
            std::string::npos) << run.out;
  // The mended files' verdict: every siren node lights.
  for (const char* node : {"siren_l ", "siren_c ", "siren_r "}) {
    // The newline, the name and a space find the table's row and not a "mended:" line. row is the
    // place of the newline itself, so the line's end is searched from row + 1; from row the piece
    // would be empty.
    const std::size_t row = run.out.find(std::string("\n") + node);
    ASSERT_NE(row, std::string::npos) << run.out;
    EXPECT_NE(run.out.substr(row, run.out.find('\n', row + 1) - row).find("yes"), std::string::npos) << run.out;
  }
  const modelfile::ModelResult model = modelfile::ReadModel(Read(folder_ / "out" / "car.dff"), "car.dff");
  ASSERT_TRUE(std::holds_alternative<modelfile::Model>(model));
  EXPECT_EQ(std::get<modelfile::Model>(model).frames[1].name, "siren_l");
  const modelfile::DictionaryResult dictionary = modelfile::ReadDictionary(Read(folder_ / "out" / "car.txd"), "car.txd");
  ASSERT_TRUE(std::holds_alternative<modelfile::Dictionary>(dictionary));
  EXPECT_EQ(std::get<modelfile::Dictionary>(dictionary).textures,
            (std::vector<std::string>{"vehiclespclights", "vehiclespclights_on"}));
  EXPECT_EQ(Names(folder_ / "out"), (std::vector<std::string>{"car.dff", "car.txd"})) << "no temporary file left";
}

// The dictionary cannot be put in place (a folder stands at its name): the
// model mended before it is taken back, and the line says neither was written.
TEST_F(Mend, AFailedWriteLeavesNeitherMendedFile) {
  fs::create_directories(folder_ / "out" / "car.txd");
  // The file inside keeps the folder from being removed or replaced as an empty one could be.
  Write(folder_ / "out" / "car.txd" / "inside", "x");
  const Outcome run = RunProgram({"--model", In("car.dff"), "--mend", In("out"), "--node", "siren_r=lightbar_r",
                                  "--material-texture", "lamp=vehiclespclights"});
  EXPECT_EQ(run.status, 1);
  const std::string model = (folder_ / "out" / "car.dff").string(), dictionary = (folder_ / "out" / "car.txd").string();
  EXPECT_EQ(run.err.rfind(std::string(cli::kProgramName) + ": " + dictionary + ": cannot be put in place (", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("; neither " + model + " nor " + dictionary + " was written\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("wrote"), std::string::npos) << run.out;
  // The folder standing in the way is the one name left: no mended model, and no temporary file
  // either.
  EXPECT_EQ(Names(folder_ / "out"), std::vector<std::string>{"car.txd"});
}

TEST_F(Mend, NamesTheChoiceItWaitsForAndRefusesWhatItCannotDo) {
  // A missing choice is no error: the status is 0, and the output names the light and the frames
  // that could serve.
  const Outcome waiting = RunProgram({"--model", In("car.dff"), "--mend", In("out")});
  ASSERT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_NE(waiting.out.find("needs a choice: no frame is the siren's right light"), std::string::npos) << waiting.out;
  EXPECT_NE(waiting.out.find("choose from: lightbar_r"), std::string::npos) << waiting.out;

  // Status 2 is for a command line that cannot be used as written, such as an option without its
  // partner; 1 is for one that the car cannot meet, such as a frame it does not have. The material
  // of siren_c uses vehiclespclights, so picking lamp there fails.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"--model", In("car.dff"), "--mend", folder_.string()}, 2, "is an input; give --mend another folder"},
      {{"--model", In("car.dff"), "--mend", In("out"), "--node", "siren_r=roof"}, 1, "has no frame named \"roof\""},
      {{"--model", In("car.dff"), "--mend", In("out"), "--node", "siren_r"}, 2, "--node needs NAME=NAME"},
      {{"--model", In("car.dff"), "--node", "siren_r=lightbar_r"}, 2, "go with --model FILE.dff and --mend DIR"},
      {{"--model", In("car.dff"), "--mend", In("out"), "--material-texture", "siren_c:lamp=vehiclespclights"}, 1,
       "no material of the objects of \"siren_c\" uses the texture \"lamp\""},
  };
  for (const auto& c : cases) {
    const Outcome run = RunProgram(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Compared byte for byte after the cases, the first of which aims --mend at the input's own
  // folder, where car.dff would be written over.
  EXPECT_EQ(Read(folder_ / "car.dff"), Model()) << "an input is never written";
}

// NODE:OLD=NEW retextures the materials of that node's objects alone; OLD=NEW
// every material of the car, as asked by name. Either says which nodes'
// light materials change.
TEST_F(Mend, PicksATextureForOneNodeOrForTheWholeCar) {
  modelfile::Model desc = std::get<modelfile::Model>(modelfile::ReadModel(Model(), "car.dff"));
  // A second user of lamp, outside the lights: door_rf becomes frame 4 with geometry 4 and tells
  // the two forms of the option apart.
  desc.frames.push_back({"door_rf", 0, {0.9f, 0, 0.5f}});
  desc.geometries.push_back({{{"lamp", ""}}, {}});
  desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size() - 1),
                          static_cast<std::uint32_t>(desc.geometries.size() - 1)});
  Write(folder_ / "car.dff", w::WriteModel(desc));
  const struct {
    const char* pick;
    std::string mended;
    std::string doorTexture;
  } cases[] = {
      {"siren_r:lamp=vehiclespclights",
       "mended: materials of the objects of \"siren_r\" that use \"lamp\" get \"vehiclespclights\"\n", "lamp"},
      {"lamp=vehiclespclights", "mended: materials that use \"lamp\" get \"vehiclespclights\"\n", "vehiclespclights"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    // siren_r in the pick is the name that --node gives in the same run; the input has no such
    // frame. Both cases write into the same folder, the second over the files of the first, which
    // are not inputs.
    const Outcome run = RunProgram({"--model", In("car.dff"), "--mend", In("out"), "--node", "siren_r=lightbar_r",
                                    "--material-texture", c.pick});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.mended), std::string::npos) << run.out;
    // The count is of the node's own objects: siren_r has one material, which goes from lamp to
    // the light texture. The door's material is not in it, even when it changes too.
    EXPECT_NE(run.out.find("\nsiren_r: 0 light materials before, 1 after\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("siren_l: "), std::string::npos) << "siren_l's light materials do not change\n" << run.out;
    const modelfile::ModelResult model = modelfile::ReadModel(Read(folder_ / "out" / "car.dff"), "car.dff");
    ASSERT_TRUE(std::holds_alternative<modelfile::Model>(model));
    const modelfile::Model& mended = std::get<modelfile::Model>(model);
    EXPECT_EQ(mended.frames[3].name, "siren_r");
    EXPECT_EQ(mended.geometries[3].materials[0].texture, "vehiclespclights");
    EXPECT_EQ(mended.geometries[4].materials[0].texture, c.doorTexture);
  }
}

TEST_F(Mend, RewritesAnArchiveWithTheFixesThatNeedNoChoice) {
  // taxi.dff is no real model and is not in the .ide list; it shows that an entry with nothing to
  // mend is carried over.
  const std::string original = archive::writer::WriteArchive(
      {{"car.dff", Read(folder_ / "car.dff")}, {"car.txd", Read(folder_ / "car.txd")}, {"taxi.dff", "x"}});
  Write(folder_ / "gta3.img", original);
  Write(folder_ / "vehicles.ide", "cars\n596, car, car, car, POLICE\nend\n");
  const Outcome run = RunProgram({"--archive", In("gta3.img"), "--ide", In("vehicles.ide"), "--mend", In("new.img")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Both counts are the same car: its letter case is mended without asking, while its right light
  // still waits for a choice.
  EXPECT_NE(run.out.find("1 car mended, 1 needs a choice; wrote"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("mended: the frame \"Siren_L\" is renamed \"siren_l\""), std::string::npos) << run.out;

  const std::string mended = Read(folder_ / "new.img");
  const archive::Directory directory = archive::ReadDirectory(mended, mended.size(), "new.img");
  ASSERT_EQ(directory.entries.size(), 3u);
  EXPECT_EQ(directory.problems, std::vector<std::string>{});
  // The untouched entry stays where it was, byte for byte.
  EXPECT_EQ(mended.substr(directory.entries[2].offset, 1), "x");
  // The mended model may lie in a new place, so it is found through the new archive's directory
  // and not at its old offset.
  const modelfile::ModelResult model = modelfile::ReadModel(
      mended.substr(directory.entries[0].offset, directory.entries[0].size), "car.dff");
  ASSERT_TRUE(std::holds_alternative<modelfile::Model>(model));
  EXPECT_EQ(std::get<modelfile::Model>(model).frames[1].name, "siren_l");

  const Outcome over = RunProgram({"--archive", In("gta3.img"), "--ide", In("vehicles.ide"), "--mend", In("gta3.img")});
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(Read(folder_ / "gta3.img"), original) << "an input is never written";
}

// A damaged archive is refused for a mend, a car to mend in it or none, and
// nothing is written: cut short (its last entries past its end, where the
// mend's new bytes go), an entry over the directory, two entries sharing a
// sector. The check alone still reads and judges it.
TEST_F(Mend, RefusesADamagedArchive) {
  std::vector<archive::writer::File> files = {{"car.dff", Read(folder_ / "car.dff")},
                                              {"car.txd", Read(folder_ / "car.txd")}};
  for (int i = 2; i < 10; ++i) files.push_back({"part" + std::to_string(i) + ".dff", std::string(100, 'p')});
  const std::string whole = archive::writer::WriteArchive(files);
  // One sector for the directory and one for each of the ten entries, so the entry at index i lies
  // at sector i + 1. The places and messages below count on this; a car file of more than 2048
  // bytes would break them.
  ASSERT_EQ(whole.size(), 11u * 2048);
  // Gives a copy of the archive with one directory entry pointed elsewhere; the data stays. The
  // directory begins with 8 bytes and each entry takes 32, so index 5 is at byte 168. The messages
  // count from 1: index 5 is their entry 6, part5.dff.
  const auto Placed = [&](std::size_t entry, std::uint32_t offset, std::uint16_t sectors) {
    std::string archive = whole;
    archive::WriteEntryPlace(archive, 8 + entry * 32, offset, sectors);
    return archive;
  };
  // The cut takes 3 * 2048 - 100 = 6044 bytes from 22528 and leaves 16484, which is 100 bytes into
  // sector 8. The 100 bytes of part7.dff are still there, but an entry's length is counted in
  // whole sectors, so it too runs past the end.
  const std::string pastEnd =
      "entry 8 \"part7.dff\" (sector 8) runs past the end of the archive (16484 bytes); entry 9 \"part8.dff\" (sector "
      "9) runs past the end of the archive (16484 bytes); entry 10 \"part9.dff\" (sector 10) runs past the end of the "
      "archive (16484 bytes)";
  // part5.dff lies at sector 6 in the whole archive. Sent to sector 0 it falls on the directory;
  // sent to sector 5 with a length of two it meets part4.dff. The lists that name part2 have no
  // car to mend, its content being a row of the letter p.
  const struct {
    const char* what;
    std::string archive;
    std::string list;
    std::string damage;
  } cases[] = {
      {"cut, a car to mend", whole.substr(0, whole.size() - (2048 * 3 - 100)), "596, car, car, car, POLICE", pastEnd},
      {"cut, no car to mend", whole.substr(0, whole.size() - (2048 * 3 - 100)), "596, part2, part2, part2, POLICE",
       pastEnd},
      {"an entry over the directory", Placed(5, 0, 1), "596, car, car, car, POLICE",
       "entry 6 \"part5.dff\" (sector 0) lies over the archive's directory"},
      {"entries sharing a sector", Placed(5, 5, 2), "596, part2, part2, part2, POLICE",
       "entry 6 \"part5.dff\" (sectors 5 to 6) overlaps entry 5 \"part4.dff\" (sector 5)"},
  };
  for (const auto& c : cases) {
    Write(folder_ / "gta3.img", c.archive);
    Write(folder_ / "vehicles.ide", "cars\n" + c.list + "\nend\n");
    // Taken after the inputs are written, so that new.img or a temporary file would show as an
    // extra name.
    const std::vector<std::string> before = Names(folder_);
    const Outcome run = RunProgram({"--archive", In("gta3.img"), "--ide", In("vehicles.ide"), "--mend", In("new.img")});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err,
              std::string(cli::kProgramName) + ": gta3.img: the archive is damaged: " + c.damage + "; not mended\n")
        << c.what;
    EXPECT_EQ(run.out.find("wrote"), std::string::npos) << c.what << run.out;
    EXPECT_EQ(Names(folder_), before) << c.what;
    EXPECT_EQ(Read(folder_ / "gta3.img"), c.archive) << c.what;
    const Outcome check = RunProgram({"--archive", In("gta3.img"), "--ide", In("vehicles.ide")});
    EXPECT_EQ(check.status, 0) << c.what << check.err;
    EXPECT_NE(check.out.find("596 "), std::string::npos) << c.what << check.out;
  }
}

}  // namespace
