// A small pack of known cars, written with the project's writers, checked end
// to end: archive directory, vehicle list, pairing, each car's verdict with
// the settings' patterns for its number, and the table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modelfile/writer.hpp"
#include "pack/archive.hpp"
#include "pack/car_check.hpp"
#include "pack/pairing.hpp"
#include "pack/table.hpp"
#include "pack/vehicle_list.hpp"
#include "pack/writer.hpp"

namespace pack {
namespace {

namespace mw = modelfile::writer;

// A car with the named nodes, each carrying a light material.
std::string CarModel(const std::vector<std::string>& nodes) {
  mw::ModelDesc desc;
  desc.frames = {{"chassis", -1}};
  desc.geometries = {{{{"body", ""}}, {}}, {{{"vehiclespclights", ""}}, {}}};
  desc.atomics = {{0, 0}};
  for (const std::string& node : nodes) {
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size()), 1});
    desc.frames.push_back({node, 0});
  }
  return mw::WriteModel(desc);
}

const std::string kLit = mw::WriteDictionary({"body", "vehiclespclights", "vehiclespclights_on"});
const std::string kDark = mw::WriteDictionary({"body", "vehiclespclights"});

const std::vector<writer::File> kPack = {
    {"copcarla.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
    {"copcarla.txd", kLit},
    {"copcarsf.dff", CarModel({"siren_l", "siren_r"})},
    {"copcarsf.txd", kDark},
    {"landstal.dff", CarModel({})},
    {"landstal.txd", kLit},
    {"copcarvg.dff", CarModel({"siren_l"}).substr(0, 40)},
    {"copcarvg.txd", kLit},
    {"copcarru.dff", CarModel({"siren_l"})},
    {"swatvan.dff", CarModel({"siren_l", "siren_r", "strobelight_l", "strobelight_r"})},
    {"SWATVAN.TXD", kLit},
};

const char* const kList =
    "cars\n"
    "596, copcarla, copcarla, car\n"
    "597, copcarsf, copcarsf, car\n"
    "400, landstal, landstal, car\n"
    "598, copcarvg, copcarvg, car\n"
    "599, copcarru, copcarru, car\n"
    "601, swatvan, swatvan, car\n"
    "end\n";

// Only the left siren in the swat van's own pattern.
const char* const kSettings = "[Model 601]\nSirenPattern = l80 -40\n";

Table CheckPack(const VehicleList* list, std::optional<std::string_view> settings) {
  const std::string archive = writer::WriteArchive(kPack);
  const Directory directory = ReadDirectory(archive, archive.size(), "gta3.img");
  std::vector<Stored> files;
  AddArchive(files, 0, "gta3.img", directory);
  const Pairing pairing = Pair(files, list);
  std::vector<Row> rows;
  const auto bytes = [&](const std::optional<Part>& part) {
    return part ? std::string_view(archive).substr(part->offset, part->size) : std::string_view();
  };
  for (const PairedCar& car : pairing.cars) {
    rows.push_back(CheckCar(car, bytes(car.modelPart), bytes(car.dictionaryPart), settings));
  }
  return MakeTable(rows, pairing.numbersKnown, pairing.fromArchive);
}

TEST(CheckCar, TheTableOfASmallPack) {
  const VehicleList list = ReadVehicleList(kList, "vehicles.ide");
  const Table table = CheckPack(&list, kSettings);
  EXPECT_EQ(table.summary, "6 vehicles: 3 with light nodes, 2 light, 1 never lights, 1 damaged, 1 not in the archive");
  EXPECT_EQ(table.numbers, "");
  // The swat van's own pattern lights only the left siren; the strobes keep their default cycle.
  EXPECT_EQ(TabSeparated(table),
            "number\tmodel\tdictionary\tlight nodes\toutcome\n"
            "400\tlandstal\tlandstal\t\tno light nodes\n"
            "596\tcopcarla\tcopcarla\tsiren_l, siren_c, siren_r\tlights: siren_l, siren_c, siren_r\n"
            "597\tcopcarsf\tcopcarsf\tsiren_l, siren_r\tnever lights: the texture dictionary lacks "
            "\"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights\n"
            "598\tcopcarvg\tcopcarvg\t\tdamaged: copcarvg.dff: offset 0x30: Frame List: Struct missing\n"
            "599\tcopcarru\tcopcarru\t\tnot in the archive: copcarru.txd\n"
            "601\tswatvan\tswatvan\tsiren_l, siren_r, strobelight_l, strobelight_r\tlights: siren_l, strobelight_l, "
            "strobelight_r\n");
}

TEST(CheckCar, WithoutTheListModelsPairByNameAndNoPatternApplies) {
  const Table table = CheckPack(nullptr, kSettings);
  EXPECT_EQ(table.summary, "6 vehicles: 3 with light nodes, 2 light, 1 never lights, 1 damaged, 1 not in the archive");
  EXPECT_NE(table.numbers, "");
  EXPECT_EQ(TabSeparated(table),
            "number\tmodel\tdictionary\tlight nodes\toutcome\n"
            "?\tcopcarla\tcopcarla\tsiren_l, siren_c, siren_r\tlights: siren_l, siren_c, siren_r\n"
            "?\tcopcarru\tcopcarru\t\tnot in the archive: copcarru.txd\n"
            "?\tcopcarsf\tcopcarsf\tsiren_l, siren_r\tnever lights: the texture dictionary lacks "
            "\"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights\n"
            "?\tcopcarvg\tcopcarvg\t\tdamaged: copcarvg.dff: offset 0x30: Frame List: Struct missing\n"
            "?\tlandstal\tlandstal\t\tno light nodes\n"
            "?\tswatvan\tswatvan\tsiren_l, siren_r, strobelight_l, strobelight_r\tlights: siren_l, siren_r, "
            "strobelight_l, strobelight_r\n");
}

}  // namespace
}  // namespace pack
