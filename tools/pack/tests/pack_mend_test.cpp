// The pack's mend planned: mended files placed by the file and the entry they
// came from, one set of bytes per place, and cars taken back with a file
// that could not be written.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "archive/archive.hpp"
#include "archive/writer.hpp"
#include "modelfile/testing/writer.hpp"
#include "pack/pack_mend.hpp"
#include "pack/tests/small_pack.hpp"

namespace pack {
namespace {

using testing::CarModel;

// The files given, by the caller's index: their bytes and how they are stored.
struct Given {
  std::vector<std::string> bytes;
  std::vector<Stored> stored;

  void Archive(const std::string& archive) {
    const archive::Directory directory = archive::ReadDirectory(archive, archive.size(), "gta3.img");
    AddArchive(stored, bytes.size(), "gta3.img", directory);
    bytes.push_back(archive);
  }
  void Loose(const std::string& path, const std::string& file) {
    AddLoose(stored, bytes.size(), path, file.size());
    bytes.push_back(file);
  }
  std::string Read(const std::optional<Stretch>& part) const {
    return part ? bytes[part->file].substr(part->offset, part->size) : "";
  }
};

// A PC dictionary, whose pixels a mend reads.
std::string Dictionary(const std::vector<std::string>& textures) {
  return modelfile::testing::Serialize(modelfile::testing::PcDictionaryChunk(textures));
}
const std::string kDark = Dictionary({"body", "vehiclespclights"});

// Mends every car of the pairing, as the front ends do. → each car's status.
std::vector<std::string> MendAll(PackMend& plan, const Given& given, const Pairing& pairing) {
  std::vector<std::string> statuses;
  for (std::size_t c = 0; c < pairing.cars.size(); ++c) {
    const PairedCar& car = pairing.cars[c];
    statuses.push_back(car.model + ": " +
                       plan.Mend(c, car, given.Read(car.modelPart), given.Read(car.dictionaryPart)).Status());
  }
  return statuses;
}

TEST(PackMend, PlacesAModFoldersFilesWhereTheyCameFrom) {
  // An archive, and loose files standing in for a car it lacks, whose
  // dictionary lacks the lit texture.
  Given given;
  given.Archive(archive::writer::WriteArchive(testing::MendPack()));
  for (const archive::writer::File& file : testing::ModFolderLoose()) given.Loose("mods/" + file.name, file.bytes);
  const archive::VehicleList list = archive::ReadVehicleList(testing::kModFolderList, "vehicles.ide");
  const Pairing pairing = Pair(given.stored, &list);
  EXPECT_EQ(pairing.problems, std::vector<std::string>{"mods/spare.txd: not used by any vehicle of vehicles.ide"});

  PackMend plan;
  EXPECT_EQ(MendAll(plan, given, pairing),
            (std::vector<std::string>{
                "copcarla: ", "copcarsf: ",
                "copcarfl: mended: the frame \"Siren_L\" is renamed \"siren_l\": names are matched exactly",
                "polcar: mended: \"vehiclespclights_on\" is made from \"vehiclespclights\", brightened"}));
  EXPECT_EQ(plan.Archives(), std::vector<std::size_t>{0});
  const std::vector<archive::Replacement> replacements = plan.Replacements(0);
  ASSERT_EQ(replacements.size(), 1u);
  EXPECT_EQ(replacements[0].index, 2u) << "copcarfl.dff is the archive's third entry";
  const std::vector<const MendedFile*> loose = plan.Loose();
  ASSERT_EQ(loose.size(), 1u);
  EXPECT_EQ(loose[0]->place.file, 2u);
  EXPECT_EQ(loose[0]->name, "polcar.txd");
  EXPECT_NE(loose[0]->bytes, kDark);
}

TEST(PackMend, TakesTheEntryNamedNotAnotherOfTheSameStretch) {
  // Two entries that list one stretch of the archive: the mend of the second
  // car replaces the second entry.
  std::string archive = archive::writer::WriteArchive(
      {{"copcarla.dff", CarModel({"siren_l"})}, {"copcarfl.dff", CarModel({"Siren_L"})}, {"police.txd", kDark}});
  archive.replace(8, 6, archive.substr(8 + 32, 6));  // entry 0's offset and size: entry 1's
  Given given;
  given.Archive(archive);
  const archive::VehicleList list =
      archive::ReadVehicleList("cars\n596, copcarla, police, car\n598, copcarfl, police, car\nend\n", "vehicles.ide");
  const Pairing pairing = Pair(given.stored, &list);
  ASSERT_EQ(pairing.cars[0].modelPart->offset, pairing.cars[1].modelPart->offset);
  PackMend plan;
  const std::vector<std::string> statuses = MendAll(plan, given, pairing);
  // Both cars mend the one dictionary alike: it is written once.
  std::vector<std::size_t> indices;
  for (const archive::Replacement& replacement : plan.Replacements(0)) indices.push_back(replacement.index);
  EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 2})) << statuses[0] << "\n" << statuses[1];
}

TEST(PackMend, RefusesASecondSetOfBytesForOneEntry) {
  // One dictionary for two cars, read twice and found changed in between:
  // the second car's mend would give it other bytes.
  Given given;
  given.Archive(archive::writer::WriteArchive({{"copcarla.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
                                               {"copcarsf.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
                                               {"police.txd", kDark}}));
  const archive::VehicleList list =
      archive::ReadVehicleList("cars\n596, copcarla, police, car\n597, copcarsf, police, car\nend\n", "vehicles.ide");
  const Pairing pairing = Pair(given.stored, &list);
  PackMend plan;
  const PairedCar& first = pairing.cars[0];
  const PairedCar& second = pairing.cars[1];
  EXPECT_TRUE(plan.Mend(0, first, given.Read(first.modelPart), given.Read(first.dictionaryPart)).mended);
  const std::string changed = Dictionary({"body", "VehiclesPCLights", "vehiclespclights_on"});
  const CarMend refused = plan.Mend(1, second, given.Read(second.modelPart), changed);
  EXPECT_FALSE(refused.mended);
  EXPECT_FALSE(refused.dictionary);
  EXPECT_EQ(refused.Status(), "not mended: police.txd is mended otherwise for copcarla, which uses it too");
  const std::vector<archive::Replacement> replacements = plan.Replacements(0);
  ASSERT_EQ(replacements.size(), 1u);
  EXPECT_EQ(replacements[0].index, 2u);
  EXPECT_EQ(replacements[0].bytes,
            *MendPackCar(first, given.Read(first.modelPart), given.Read(first.dictionaryPart)).dictionary);
}

TEST(PackMend, ACarMendedAgainReplacesItsOwnMend) {
  // Mended once as it is, then again with other bytes (the model maker's
  // picks): the second mend is taken, and the shared dictionary another car's
  // mend holds stays until that car's mend goes too.
  Given given;
  given.Archive(archive::writer::WriteArchive({{"copcarla.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
                                               {"copcarsf.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
                                               {"police.txd", kDark}}));
  const archive::VehicleList list =
      archive::ReadVehicleList("cars\n596, copcarla, police, car\n597, copcarsf, police, car\nend\n", "vehicles.ide");
  const Pairing pairing = Pair(given.stored, &list);
  const PairedCar& first = pairing.cars[0];
  const PairedCar& second = pairing.cars[1];
  PackMend plan;
  ASSERT_TRUE(plan.Mend(0, first, given.Read(first.modelPart), given.Read(first.dictionaryPart)).mended);
  ASSERT_TRUE(plan.Mend(1, second, given.Read(second.modelPart), given.Read(second.dictionaryPart)).mended);
  // The first car again, as it was: the same files, still one each.
  ASSERT_TRUE(plan.Mend(0, first, given.Read(first.modelPart), given.Read(first.dictionaryPart)).mended);
  ASSERT_EQ(plan.Replacements(0).size(), 1u);
  // Other bytes for the shared dictionary are refused while the second car's mend holds it.
  const std::string changed = Dictionary({"body", "VehiclesPCLights", "vehiclespclights_on"});
  EXPECT_FALSE(plan.Mend(0, first, given.Read(first.modelPart), changed).mended);
  // Once the second car's mend is taken again without a change, the first car's new bytes go in.
  EXPECT_FALSE(plan.Take(1, second, CarMend{}).mended);
  const CarMend again = plan.Mend(0, first, given.Read(first.modelPart), changed);
  ASSERT_TRUE(again.mended);
  const std::vector<archive::Replacement> replacements = plan.Replacements(0);
  ASSERT_EQ(replacements.size(), 1u);
  EXPECT_EQ(replacements[0].bytes, *again.dictionary);
}

TEST(PackMend, AFileNotWrittenTakesItsCarsMendsBack) {
  // copcarfl's model is in the archive, polcar's dictionary loose: the
  // archive cannot be written, so copcarfl is not mended; polcar still is.
  Given given;
  given.Archive(archive::writer::WriteArchive(testing::MendPack()));
  given.Loose("polcar.dff", CarModel({"siren_l", "siren_c", "siren_r"}));
  given.Loose("polcar.txd", kDark);
  const archive::VehicleList list =
      archive::ReadVehicleList("cars\n598, copcarfl, copcarfl, car\n599, polcar, polcar, car\nend\n", "vehicles.ide");
  const Pairing pairing = Pair(given.stored, &list);
  PackMend plan;
  MendAll(plan, given, pairing);
  EXPECT_EQ(plan.Unwritten(0, "gta3.img: no room"),
            (std::vector<std::pair<std::size_t, std::string>>{{0, "not mended: gta3.img: no room"}}));
  EXPECT_EQ(plan.Archives(), std::vector<std::size_t>{});
  ASSERT_EQ(plan.Loose().size(), 1u);
  EXPECT_EQ(plan.Loose()[0]->name, "polcar.txd");
  EXPECT_EQ(plan.Unwritten(2, "polcar.txd: cannot be written"),
            (std::vector<std::pair<std::size_t, std::string>>{{1, "not mended: polcar.txd: cannot be written"}}));
  EXPECT_EQ(plan.Loose().size(), 0u);
}

TEST(PackMend, AnEntryTheArchiveDoesNotHoldIsAnError) {
  // The plan names an entry the directory given has not: the rewrite says
  // so rather than leave the car's file out.
  const std::string archive = archive::writer::WriteArchive(testing::MendPack());
  PairedCar car;
  car.model = car.dictionary = "copcarfl";
  car.modelFile = "copcarfl.dff";
  car.dictionaryFile = "copcarfl.txd";
  const archive::Directory directory = archive::ReadDirectory(archive, archive.size(), "gta3.img");
  car.modelPart = Stretch{0, directory.entries[2].offset, directory.entries[2].size, 9};
  car.dictionaryPart = Stretch{0, directory.entries[3].offset, directory.entries[3].size, 3};
  PackMend plan;
  EXPECT_TRUE(plan.Mend(0, car, archive.substr(car.modelPart->offset, car.modelPart->size),
                        archive.substr(car.dictionaryPart->offset, car.dictionaryPart->size))
                  .mended);
  const auto rewritten = plan.Rewrite(0, archive, archive.size());
  ASSERT_TRUE(std::holds_alternative<std::string>(rewritten));
  EXPECT_EQ(std::get<std::string>(rewritten), "no entry 9 in the directory");
}

}  // namespace
}  // namespace pack
