// The preview program's --archive: the small pack written to disk as a player
// has it, checked through the program's own command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/writer.hpp"
#include "cli/program.hpp"
#include "cli/tests/run_folder.hpp"
#include "pack/tests/small_pack.hpp"

namespace preview {
namespace {

namespace fs = std::filesystem;
namespace w = pack::writer;

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The small pack in every form, written once.
fs::path Pack() {
  static const fs::path folder = [] {
    const fs::path at = RunFolder("pack_run_test");
    const std::vector<w::File> files = pack::testing::SmallPack();
    Write(at / "game/models/gta3.img", w::WriteArchive(files));
    Write(at / "game/data/vehicles.ide", pack::testing::kSmallPackList);
    Write(at / "game/Kestrune.ini", pack::testing::kSmallPackSettings);
    Write(at / "old/gta3.img", w::WriteVersion1Data(files));
    Write(at / "old/GTA3.DIR", w::Version1Directory(w::Layout(files, true)));
    Write(at / "headless/gta3.img", w::WriteVersion1Data(files));
    for (const w::File& file : files) Write(at / "mods" / file.name, file.bytes);
    return at;
  }();
  return folder;
}

struct Ran {
  int status;
  std::string out;
  std::string err;
};

Ran RunWith(std::vector<std::string> arguments) {
  std::ostringstream out, err;
  const int status = RunPreview(arguments, Options{}, out, err);
  return {status, out.str(), err.str()};
}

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
  EXPECT_EQ(run.status, 0) << run.err;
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

TEST(PackRun, AFileThatIsNotThereFails) {
  const Ran run = RunWith({"--archive", (Pack() / "none.img").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrune_preview: cannot open " + (Pack() / "none.img").string() + "\n");
}

}  // namespace
}  // namespace preview
