// Writes the small pack (small_pack.hpp) as a player would have it, into the
// folder named by the one argument, for the tests of the page's pack exports
// and of the checker page:
//   gta3.img, vehicles.ide, Kestrune.ini   the pack in a version 2 archive, its
//                                          vehicle list and its settings;
//   loose/                                 the same files one by one;
//   old.img, old.dir                       the same in a version 1 archive;
//   picture.img                            a file that is no archive at all;
//   mend.img, mend.ide                     cars for the pack's mend: one that
//                                          lights, one whose left siren is
//                                          named "Siren_L", one without a
//                                          centre siren (a choice to make);
//   modded/                                a mod folder: mend.img's cars in
//                                          gta3.img with their vehicles.ide,
//                                          and loose polcar.dff and polcar.txd
//                                          for a car it lacks (the dictionary
//                                          without the lit texture), and
//                                          spare.txd, which no car uses.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "archive/writer.hpp"
#include "pack/tests/small_pack.hpp"

namespace {

bool Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  file.close();
  if (!file) std::cerr << "write_pack: cannot write " << path.string() << "\n";
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestrune_pack_fixtures FOLDER\n";
    return 2;
  }
  namespace w = archive::writer;
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder / "loose", error);
  std::filesystem::create_directories(folder / "modded", error);
  const std::vector<w::File> files = pack::testing::SmallPack();
  bool ok = Write(folder / "gta3.img", w::WriteArchive(files)) &&
            Write(folder / "vehicles.ide", pack::testing::kSmallPackList) &&
            Write(folder / "Kestrune.ini", pack::testing::kSmallPackSettings) &&
            Write(folder / "old.img", w::WriteVersion1Data(files)) &&
            Write(folder / "old.dir", w::Version1Directory(w::Layout(files, true))) &&
            Write(folder / "picture.img", "\x89PNG\r\n\x1a\n not an archive") &&
            Write(folder / "mend.img", w::WriteArchive(pack::testing::MendPack())) &&
            Write(folder / "mend.ide", pack::testing::kMendPackList) &&
            Write(folder / "modded/gta3.img", w::WriteArchive(pack::testing::MendPack())) &&
            Write(folder / "modded/vehicles.ide", pack::testing::kModFolderList);
  for (const w::File& file : pack::testing::ModFolderLoose()) ok = ok && Write(folder / "modded" / file.name, file.bytes);
  for (const w::File& file : files) ok = ok && Write(folder / "loose" / file.name, file.bytes);
  return ok ? 0 : 1;
}
