// The small pack, checked end to end: archive directory, vehicle list, pairing, each car's verdict with
// the settings' patterns for its number, and the table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/archive.hpp"
#include "pack/car_check.hpp"
#include "pack/pairing.hpp"
#include "pack/table.hpp"
#include "archive/vehicle_list.hpp"
#include "archive/writer.hpp"
#include "pack/tests/small_pack.hpp"

namespace pack {
namespace {

using testing::kSmallPackList;
using testing::kSmallPackSettings;

Table CheckPack(const VehicleList* list, std::optional<std::string_view> settings) {
  const std::string archive = writer::WriteArchive(testing::SmallPack());
  const Directory directory = ReadDirectory(archive, archive.size(), "gta3.img");
  std::vector<Stored> files;
  AddArchive(files, 0, "gta3.img", directory);
  const Pairing pairing = Pair(files, list);
  std::vector<Row> rows;
  const auto bytes = [&](const std::optional<Part>& part) {
    return part ? std::string_view(archive).substr(part->offset, part->size) : std::string_view();
  };
  for (std::size_t i = 0; i < pairing.cars.size(); ++i) {
    const PairedCar& car = pairing.cars[i];
    rows.push_back(CheckCar(i, car, bytes(car.modelPart), bytes(car.dictionaryPart), settings));
  }
  return MakeTable(rows, pairing.numbersKnown, pairing.fromArchive);
}

TEST(CheckCar, TheTableOfASmallPack) {
  const VehicleList list = ReadVehicleList(kSmallPackList, "vehicles.ide");
  const Table table = CheckPack(&list, kSmallPackSettings);
  EXPECT_EQ(table.summary, "6 vehicles: 3 with light nodes, 2 light, 1 never lights, 1 damaged, 1 not in the archive");
  EXPECT_EQ(table.numbers, "");
  // Each row leads back to its car's files: landstal is the list's third car.
  EXPECT_EQ(table.rows[0].car, 2u);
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
  const Table table = CheckPack(nullptr, kSmallPackSettings);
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

TEST(CheckCar, AFileTooLargeIsRefusedUnread) {
  PairedCar car;
  car.number = 596;
  car.model = car.dictionary = "copcarla";
  car.modelFile = "copcarla.dff";
  car.dictionaryFile = "copcarla.txd";
  car.modelPart = Part{0, 2048, (64u << 20) + 1};
  car.dictionaryPart = Part{0, 4096, 64u << 20};
  EXPECT_FALSE(Readable(car.modelPart));
  EXPECT_TRUE(Readable(car.dictionaryPart));
  const Row row = CheckCar(0, car, "", "", std::nullopt);
  EXPECT_EQ(row.outcome, Outcome::damaged);
  EXPECT_EQ(row.detail,
            "copcarla.dff: 65 MB, more than a model file or texture dictionary can be (64 MB at most); not read");
}

}  // namespace
}  // namespace pack
