/*
 * Checks how stored files are paired into cars, with and without a vehicle list, and which
 * problems are reported on the way. Given supplies one archive and two loose files, Pair matches
 * them, and Cars with PartText turns the result into short lines, so that a wrong file, offset or
 * size shows up as a plain text difference. The order in which files are added matters, because
 * the first of two namesakes is used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/pairing.hpp"
#include "archive/writer.hpp"

namespace pack {
namespace {

// Written as file@offset+size: "0@4096+2048" is 2048 bytes at offset 4096 of file 0, and "-" is a
// part that was not found.
std::string PartText(const std::optional<Stretch>& part) {
  if (!part) return "-";
  return std::to_string(part->file) + "@" + std::to_string(part->offset) + "+" + std::to_string(part->size);
}

// One line per car, in the pairing's order: number or "?", model, dictionary, then the two parts.
std::vector<std::string> Cars(const Pairing& pairing) {
  std::vector<std::string> out;
  for (const PairedCar& car : pairing.cars) {
    out.push_back((car.number ? std::to_string(*car.number) : "?") + " " + car.model + " " + car.dictionary + " " +
                  PartText(car.modelPart) + " " + PartText(car.dictionaryPart));
  }
  return out;
}

// File 0 is an archive, files 1 and 2 loose ones beside it.
std::vector<Stored> Given() {
  // The directory fills the first 2048 bytes and entries take whole blocks of 2048, so these four
  // start at 2048, 4096, 6144 and 8192, and even the one-byte files have size 2048.
  const std::string archive = archive::writer::WriteArchive(
      {{"CopCarLA.dff", std::string(100, 'm')}, {"copcarla.txd", "t"}, {"policetxd.txd", "p"}, {"b.dff", "b"}});
  const archive::Directory directory = archive::ReadDirectory(archive, archive.size(), "gta3.img");
  std::vector<Stored> files;
  AddArchive(files, 0, "models/gta3.img", directory);
  AddLoose(files, 1, "mods/copcarru.dff", 500);
  // A namesake of the archive's CopCarLA.dff in other letter case. Its size of 600 would show in
  // the car's line if it were picked.
  AddLoose(files, 2, "mods/COPCARLA.DFF", 600);
  return files;
}

TEST(Pair, TakesEachListedCarsFilesByName) {
  const archive::VehicleList list = archive::ReadVehicleList(
      "cars\n596, copcarla, copcarla, car\n599, copcarru, policetxd, car\n601, swatvan, swatvan, car\nend\n", "v.ide");
  const Pairing pairing = Pair(Given(), &list, "data/vehicles.ide");
  EXPECT_TRUE(pairing.numbersKnown);
  EXPECT_TRUE(pairing.fromArchive);
  EXPECT_EQ(Cars(pairing), (std::vector<std::string>{"596 copcarla copcarla 0@2048+2048 0@4096+2048",
                                                     "599 copcarru policetxd 1@0+500 0@6144+2048",
                                                     "601 swatvan swatvan - -"}));
  EXPECT_EQ(pairing.problems,
            (std::vector<std::string>{
                "CopCarLA.dff is given twice, in gta3.img and in mods/COPCARLA.DFF; the first is used",
                "vehicles.ide line 4: model 601 (swatvan): swatvan.dff and swatvan.txd are not in the archive"}));
  // The name is built from the list's spelling, not from the archive's CopCarLA.dff.
  EXPECT_EQ(pairing.cars[0].modelFile, "copcarla.dff");
}

// Each model file becomes a car under its own spelling. policetxd.txd has no model of that name,
// so copcarru is left without a dictionary.
TEST(Pair, WithoutTheListPairsModelsWithTheirNamesakes) {
  const Pairing pairing = Pair(Given(), nullptr);
  EXPECT_FALSE(pairing.numbersKnown);
  EXPECT_EQ(Cars(pairing), (std::vector<std::string>{"? CopCarLA CopCarLA 0@2048+2048 0@4096+2048",
                                                     "? b b 0@8192+2048 -", "? copcarru copcarru 1@0+500 -"}));
  EXPECT_EQ(pairing.problems,
            std::vector<std::string>{"CopCarLA.dff is given twice, in gta3.img and in mods/COPCARLA.DFF; the first is used"});
}

TEST(Pair, LooseFilesAloneAreNotAnArchive) {
  std::vector<Stored> files;
  AddLoose(files, 0, "car.dff", 10);
  AddLoose(files, 1, "car.txd", 10);
  const Pairing pairing = Pair(files, nullptr);
  EXPECT_FALSE(pairing.fromArchive);
  // A loose file's stretch starts at 0 and keeps its exact size, with no rounding to blocks.
  EXPECT_EQ(Cars(pairing), std::vector<std::string>{"? car car 0@0+10 1@0+10"});
}

}  // namespace
}  // namespace pack
