// The preview program's --archive: the small pack written to disk as a player
// has it, checked through the program's own command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "archive/writer.hpp"
#include "cli/program.hpp"
#include "cli/tests/run_folder.hpp"
#include "pack/tests/small_pack.hpp"

namespace cli {
namespace {

namespace fs = std::filesystem;
namespace w = archive::writer;

// Runs the preview program in process against packs laid out on disk and compares its exit status
// and printed text with what is expected, mostly to the letter. A single set of input folders is
// built on first use and shared by the tests, so mended output goes to sibling folders and the
// inputs stay as they were written. Each test hands a command line to the program, then checks the
// captured output and error text; the mending tests also look at which files exist afterwards.
// Because whole reports are compared, column widths, counts and line order are part of what is
// tested.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The small pack in every form, written once.
fs::path Pack() {
  // The lambda runs on the first call and later calls return the same path, so tests can call this
  // in any order, or alone, without writing the files again.
  static const fs::path folder = [] {
    const fs::path at = RunFolder("pack_run_test");
    const std::vector<w::File> files = pack::testing::SmallPack();
    Write(at / "game/models/gta3.img", w::WriteArchive(files));
    Write(at / "game/data/vehicles.ide", pack::testing::kSmallPackList);
    Write(at / "game/Kestrune.ini", pack::testing::kSmallPackSettings);
    Write(at / "old/gta3.img", w::WriteVersion1Data(files));
    // The directory's name differs in case from gta3.img on purpose: the version 1 test expects it
    // to be found and reported as GTA3.DIR even where file names are case-sensitive. Data and
    // directory are both made from the same list, so the directory describes that data.
    Write(at / "old/GTA3.DIR", w::Version1Directory(w::Layout(files, true)));
    // The same version 1 data with no directory file beside it, for the case where the entries
    // cannot be located.
    Write(at / "headless/gta3.img", w::WriteVersion1Data(files));
    // No vehicle list or settings go in here, which is what forces pairing by name.
    for (const w::File& file : files) Write(at / "mods" / file.name, file.bytes);
    // A mod folder: an archive, and loose files standing in for a car it lacks.
    Write(at / "modded/models/gta3.img", w::WriteArchive(pack::testing::MendPack()));
    Write(at / "modded/data/vehicles.ide", pack::testing::kModFolderList);
    for (const w::File& file : pack::testing::ModFolderLoose()) Write(at / "modded/mods" / file.name, file.bytes);
    // The same with a version 1 archive, which a mend cannot rewrite.
    const std::vector<w::File> mend = pack::testing::MendPack();
    // Unlike the other mod folder, archive, list and loose files all lie at the top level, without
    // models, data or mods folders.
    Write(at / "modded-old/gta3.img", w::WriteVersion1Data(mend));
    Write(at / "modded-old/gta3.dir", w::Version1Directory(w::Layout(mend, true)));
    Write(at / "modded-old/vehicles.ide", pack::testing::kModFolderList);
    for (const w::File& file : pack::testing::ModFolderLoose()) Write(at / "modded-old" / file.name, file.bytes);
    return at;
  }();
  return folder;
}

// What one run left behind. The tests here see status 0 for a finished check, 1 when an input
// cannot be read or a mend cannot be written, and 2 for an argument that is refused.
struct Ran {
  int status;
  std::string out;
  std::string err;
};

// The arguments start after the program's name. No drive function is passed and the options are
// the defaults, so what a run reads comes from its arguments.
Ran RunWith(std::vector<std::string> arguments) {
  std::ostringstream out, err;
  const int status = RunPreview(arguments, Options{}, out, err);
  return {status, out.str(), err.str()};
}

// Shared by the three runs that use the full list and settings, which must agree whatever form the
// archive has. The three cars with light nodes split into 596 (lights), 601 (partly) and 597
// (never); 598 is damaged and 599 is absent, while 400 has no light nodes and so counts only
// towards the 6.
const std::string kTable =
    "6 vehicles: 3 with light nodes, 1 lights, 1 lights partly, 1 never lights, 1 damaged, 1 not in the archive\n"
    "number  model     dictionary  light nodes                                     outcome\n"
    "400     landstal  landstal                                                    no light nodes\n"
    "596     copcarla  copcarla    siren_l, siren_c, siren_r                       lights: siren_l, siren_c, siren_r\n"
    "597     copcarsf  copcarsf    siren_l, siren_r                                never lights: the texture "
    "dictionary lacks \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights\n"
    "598     copcarvg  copcarvg                                                    damaged: copcarvg.dff: offset "
    "0x30: Frame List: Struct missing\n"
    "599     copcarru  copcarru                                                    not in the archive: copcarru.txd\n"
    "601     swatvan   swatvan     siren_l, siren_r, strobelight_l, strobelight_r  lights partly: \"siren_r\" "
    "never lights: the model's siren pattern does not use it\n";

TEST(PackRun, AnArchiveWithItsVehicleListAndSettings) {
  const fs::path game = Pack() / "game";
  // Files named one by one appear in the heading by bare file name; a game folder's files appear
  // with their path inside it.
  const Ran run = RunWith({"--archive", (game / "models/gta3.img").string(), "--ide",
                           (game / "data/vehicles.ide").string(), "--ini", (game / "Kestrune.ini").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Kestrune pack check: gta3.img (11 entries), vehicles.ide (6 cars), settings Kestrune.ini\n"
            "vehicles.ide line 6: model 599 (copcarru): copcarru.txd is not in the archive\n"
            "\n" + kTable);
}

TEST(PackRun, AGameFolderUsesItsOwnListAndSettings) {
  const Ran run = RunWith({"--archive", (Pack() / "game").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Kestrune pack check: models/gta3.img (11 entries), data/vehicles.ide (6 cars), settings Kestrune.ini\n"
            "vehicles.ide line 6: model 599 (copcarru): copcarru.txd is not in the archive\n"
            "\n" + kTable);
}

TEST(PackRun, AVersion1ArchiveIsReadThroughItsDirectoryFile) {
  const fs::path game = Pack() / "game";
  // Just the .img is named; the program has to find the directory file beside it.
  const Ran run = RunWith({"--archive", (Pack() / "old/gta3.img").string(), "--ide",
                           (game / "data/vehicles.ide").string(), "--ini", (game / "Kestrune.ini").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Kestrune pack check: gta3.img (11 entries), vehicles.ide (6 cars), settings Kestrune.ini\n"
            "gta3.img has no header, as a version 1 archive has: its directory is read from GTA3.DIR\n"
            "vehicles.ide line 6: model 599 (copcarru): copcarru.txd is not in the archive\n"
            "\n" + kTable);
}

TEST(PackRun, LooseFilesWithoutAListPairByName) {
  const Ran run = RunWith({"--archive", (Pack() / "mods").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  // Without numbers the rows are ordered by model name. Without settings swatvan's siren_r is no
  // longer left out by a pattern, so it lights fully and the counts become 2 light and 1 never.
  // The loose copcarvg.dff fails at its first chunk, whose stated size of 798 is more than the
  // file holds.
  EXPECT_EQ(run.out,
            "Kestrune pack check: " + (Pack() / "mods").string() + "\n\n"
            "6 vehicles: 3 with light nodes, 2 light, 1 never lights, 1 damaged, 1 not given\n"
            "model numbers unknown (no vehicles.ide): each model is paired with the dictionary of its own name, and "
            "the settings' [Model N] patterns are not applied\n"
            "number  model     dictionary  light nodes                                     outcome\n"
            "?       copcarla  copcarla    siren_l, siren_c, siren_r                       lights: siren_l, siren_c, "
            "siren_r\n"
            "?       copcarru  copcarru                                                    not among the files given: "
            "copcarru.txd\n"
            "?       copcarsf  copcarsf    siren_l, siren_r                                never lights: the texture "
            "dictionary lacks \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights\n"
            "?       copcarvg  copcarvg                                                    damaged: copcarvg.dff: "
            "offset 0x0: Clump: size 798 runs past the end of the file\n"
            "?       landstal  landstal                                                    no light nodes\n"
            "?       swatvan   swatvan     siren_l, siren_r, strobelight_l, strobelight_r  lights: siren_l, siren_r, "
            "strobelight_l, strobelight_r\n");
}

TEST(PackRun, AnArchiveWithoutItsDirectoryFileSaysWhatIsMissing) {
  const Ran run = RunWith({"--archive", (Pack() / "headless/gta3.img").string()});
  EXPECT_EQ(run.status, 1) << "nothing of the archive was read";
  // The report is still printed in full, with zero counts and an empty table, although the status
  // is 1.
  EXPECT_EQ(run.out,
            "Kestrune pack check: gta3.img (0 entries)\n"
            "gta3.img has no header, so it is a version 1 archive, whose directory is the separate file gta3.dir: "
            "give that beside it; nothing is read from gta3.img until then\n"
            "\n"
            "0 vehicles: 0 with light nodes, 0 light, 0 never light\n"
            "model numbers unknown (no vehicles.ide): each model is paired with the dictionary of its own name, and "
            "the settings' [Model N] patterns are not applied\n"
            "number  model  dictionary  light nodes  outcome\n");
}

// Stream buffer iterators copy the bytes unformatted, so whitespace and line endings survive. A
// file that cannot be opened gives an empty string.
std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(PackRun, AModFolderIsMendedIntoAFolderOfItsMendedFiles) {
  const fs::path modded = Pack() / "modded", out = Pack() / "modded-out";
  const Ran run = RunWith({"--archive", modded.string(), "--mend", out.string()});
  // Fatal, because the steps below read and add to the folder this run writes.
  ASSERT_EQ(run.status, 0) << run.err;
  // The two mends land in different places: copcarfl's renamed frame is the one new archive entry,
  // and polcar's added texture goes into its loose dictionary. The table shows the state after
  // mending, so all 4 cars light.
  EXPECT_EQ(run.out,
            "Kestrune pack check: models/gta3.img (6 entries), data/vehicles.ide (4 cars)\n"
            "mods/spare.txd: not used by any vehicle of vehicles.ide\n"
            "2 cars mended, 0 need a choice; wrote " + (out / "models/gta3.img").string() + " (1 entry new), " +
            (out / "mods/polcar.txd").string() + "\n"
            "\n"
            "4 vehicles: 4 with light nodes, 4 light, 0 never light\n"
            "number  model     dictionary  light nodes                outcome\n"
            "596     copcarla  copcarla    siren_l, siren_c, siren_r  lights: siren_l, siren_c, siren_r\n"
            "597     copcarsf  copcarsf    siren_l, siren_r           lights: siren_l, siren_r\n"
            "598     copcarfl  copcarfl    siren_l, siren_c, siren_r  lights: siren_l, siren_c, siren_r\n"
            "    mended: the frame \"Siren_L\" is renamed \"siren_l\": names are matched exactly\n"
            "599     polcar    polcar      siren_l, siren_c, siren_r  lights: siren_l, siren_c, siren_r\n"
            "    mended: \"vehiclespclights_on\" is made from \"vehiclespclights\", brightened\n");
  // Only the mended files are written; with the rest beside them, every car lights.
  EXPECT_FALSE(fs::exists(out / "mods/polcar.dff"));
  EXPECT_FALSE(fs::exists(out / "mods/spare.txd"));
  // The list and polcar's model needed no mending, so they are copied in from the input to make
  // the output a complete game folder.
  Write(out / "data/vehicles.ide", Read(modded / "data/vehicles.ide"));
  Write(out / "mods/polcar.dff", Read(modded / "mods/polcar.dff"));
  // Checked afresh without --mend, so the result rests on the files written and not on what the
  // first run said about them.
  const Ran again = RunWith({"--archive", out.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("4 vehicles: 4 with light nodes, 4 light, 0 never light\n"), std::string::npos) << again.out;

  // Mending a folder into itself is refused as a bad argument, with status 2, so inputs are not
  // overwritten.
  const Ran over = RunWith({"--archive", modded.string(), "--mend", modded.string()});
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err,
            std::string(cli::kProgramName) + ": " + modded.string() + " is an input; give --mend another folder\n");
}

// Mending is all or nothing: the loose dictionary could be mended, but the version 1 archive
// cannot, so not even the output folder may appear.
TEST(PackRun, AMendedEntryThatCannotBeWrittenIsAnErrorAndNothingIsWritten) {
  const fs::path out = Pack() / "modded-old-out";
  const Ran run = RunWith({"--archive", (Pack() / "modded-old").string(), "--mend", out.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string(cli::kProgramName) + ": gta3.img: not a version 2 archive; not mended\n");
  // No report either, unlike the run without a directory file, which prints one and still ends
  // with 1.
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(out)) << "the loose dictionary mended beside it is not written either";
}

// A missing path is a failure to read, status 1, not a refused argument, and the message repeats
// the path in full.
TEST(PackRun, AFileThatIsNotThereFails) {
  const Ran run = RunWith({"--archive", (Pack() / "none.img").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string(cli::kProgramName) + ": " + (Pack() / "none.img").string() + ": no such file\n");
}

}  // namespace
}  // namespace cli
