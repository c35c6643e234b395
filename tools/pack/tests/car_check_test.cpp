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

// Takes the pack through the steps in order: write the archive, read its directory, pair, check
// the cars, tabulate. With a null list, Pair goes by file names instead and the rows have no
// numbers. The archive string has to outlive the loop, because models and dictionaries are handed
// to CheckCar as views into it.
Table CheckPack(const archive::VehicleList* list, std::optional<std::string_view> settings) {
  const std::string archive = archive::writer::WriteArchive(testing::SmallPack());
  const archive::Directory directory = archive::ReadDirectory(archive, archive.size(), "gta3.img");
  std::vector<Stored> files;
  AddArchive(files, 0, "gta3.img", directory);
  const Pairing pairing = Pair(files, list);
  std::vector<Row> rows;
  // A part that was not found becomes an empty view, as for copcarru's dictionary. The stretch's
  // file index is not looked at, since the archive is the one file given, as index 0.
  const auto bytes = [&](const std::optional<Stretch>& part) {
    return part ? std::string_view(archive).substr(part->offset, part->size) : std::string_view();
  };
  for (std::size_t i = 0; i < pairing.cars.size(); ++i) {
    const PairedCar& car = pairing.cars[i];
    // The index is stored in the row, so that a row still leads to its car after MakeTable has put
    // the rows in another order.
    rows.push_back(CheckCar(i, car, bytes(car.modelPart), bytes(car.dictionaryPart), settings));
  }
  return MakeTable(rows, pairing.numbersKnown, pairing.fromArchive);
}

// The six cars reach the six outcomes, one each. The list puts 400 third, after 596 and 597, so
// the expected text also shows that rows are sorted by number and not left in list order.
TEST(CheckCar, TheTableOfASmallPack) {
  const archive::VehicleList list = archive::ReadVehicleList(kSmallPackList, "vehicles.ide");
  const Table table = CheckPack(&list, kSmallPackSettings);
  // The three with light nodes are copcarla, copcarsf and swatvan. The models of copcarvg and
  // copcarru were built with a siren_l too, but a damaged or incomplete car lists no nodes and is
  // counted under its own heading. landstal is the sixth vehicle and shows up in the total alone.
  EXPECT_EQ(table.summary,
            "6 vehicles: 3 with light nodes, 1 lights, 1 lights partly, 1 never lights, 1 damaged, 1 not in the "
            "archive");
  EXPECT_EQ(table.numbers, "");
  // Each row leads back to its car's files: landstal is the list's third car.
  EXPECT_EQ(table.rows[0].car, 2u);
  // The swat van's own pattern lights only the left siren, so it lights partly; the strobes keep their
  // default cycle.
  EXPECT_EQ(TabSeparated(table),
            "number\tmodel\tdictionary\tlight nodes\toutcome\n"
            "400\tlandstal\tlandstal\t\tno light nodes\n"
            "596\tcopcarla\tcopcarla\tsiren_l, siren_c, siren_r\tlights: siren_l, siren_c, siren_r\n"
            "597\tcopcarsf\tcopcarsf\tsiren_l, siren_r\tnever lights: the texture dictionary lacks "
            "\"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights\n"
            "598\tcopcarvg\tcopcarvg\t\tdamaged: copcarvg.dff: offset 0x30: Frame List: Struct missing\n"
            "599\tcopcarru\tcopcarru\t\tnot in the archive: copcarru.txd\n"
            "601\tswatvan\tswatvan\tsiren_l, siren_r, strobelight_l, strobelight_r\tlights partly: \"siren_r\" never "
            "lights: the model's siren pattern does not use it\n");
  // Number 601 sorts last, so the back row is swatvan. Its siren_r stays among the nodes but is
  // left out of lit.
  EXPECT_EQ(table.rows.back().lit, (std::vector<std::string>{"siren_l", "strobelight_l", "strobelight_r"}));
}

// A car that lights some of its light nodes but not all is told apart, with
// the first thing that keeps one dark; "lights" alone means every node found lights.
TEST(CheckCar, ACarThatLightsOnlySomeNodesLightsPartly) {
  namespace mw = modelfile::writer;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> nodes;  // name, texture
    Outcome outcome;
    const char* text;
  };
  // The first case is the baseline. In the second, the cycle waits at the missing left node, so
  // both sirens stay dark, while the strobes run apart from it and keep the car at lights partly.
  // In the third, siren_c is bright even with the lights off, which does not count as lighting, so
  // two nodes of three light.
  const Case cases[] = {
      {"every node lights", {{"siren_l", "vehiclespclights"}, {"siren_r", "vehiclespclights"}}, Outcome::lights,
       "lights: siren_l, siren_r"},
      {"held at a missing left node",
       {{"siren_c", "vehiclespclights"}, {"siren_r", "vehiclespclights"}, {"strobelight_l", "vehiclespclights"},
        {"strobelight_r", "vehiclespclights"}},
       Outcome::lightsPartly,
       "lights partly: the siren cycle stalls at left, where the model has neither \"siren_l\" nor \"siren1_l\", "
       "so \"siren_c\", \"siren_r\" never light"},
      {"a centre made with the lit texture",
       {{"siren_l", "vehiclespclights"}, {"siren_c", "vehiclespclights_on"}, {"siren_r", "vehiclespclights"}},
       Outcome::lightsPartly,
       "lights partly: \"siren_c\" glows all the time, whether the lights are on or off: give its material "
       "\"vehiclespclights\" instead of \"vehiclespclights_on\""},
  };
  // One dictionary with both textures serves all the cases, so a differing outcome can come from
  // nothing but the nodes and their materials.
  const std::string dictionary = mw::WriteDictionary({"body", "vehiclespclights", "vehiclespclights_on"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    modelfile::Model desc;
    desc.frames = {{"chassis", -1}};
    desc.geometries = {{{{"body", ""}}, {}}};
    desc.atomics = {{0, 0}};
    for (const auto& [name, texture] : c.nodes) {
      // The sizes are read before the two pushes below, so they are the indices the new frame and
      // geometry are about to get: the first node gets {1, 1}, after the chassis and the body, the
      // second {2, 2}. Pushing first would make both one too high.
      desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size()),
                              static_cast<std::uint32_t>(desc.geometries.size())});
      desc.frames.push_back({name, 0});
      // A geometry per node, unlike CarModel, where the nodes share one, because here the texture
      // can differ from node to node.
      desc.geometries.push_back({{{texture, ""}}, {}});
    }
    PairedCar car;
    car.model = car.dictionary = "copcarla";
    car.modelFile = "copcarla.dff";
    car.dictionaryFile = "copcarla.txd";
    const std::string model = mw::WriteModel(desc);
    // The car is put together by hand, without an archive: the stretch covers the whole string
    // from offset 0 and names no archive entry.
    car.modelPart = Stretch{0, 0, model.size(), std::nullopt};
    car.dictionaryPart = Stretch{0, 0, dictionary.size(), std::nullopt};
    const Row row = CheckCar(0, car, model, dictionary, std::nullopt);
    EXPECT_EQ(row.outcome, c.outcome);
    EXPECT_EQ(OutcomeText(row, true), c.text);
    EXPECT_TRUE(HasLightNodes(row));
  }
}

// The settings are passed here too, but their pattern is for model 601 and without the list no car
// has a number. So swatvan falls back to the default cycle and lights all four nodes, and the
// summary has two cars that light and none that lights partly.
TEST(CheckCar, WithoutTheListModelsPairByNameAndNoPatternApplies) {
  const Table table = CheckPack(nullptr, kSmallPackSettings);
  EXPECT_EQ(table.summary, "6 vehicles: 3 with light nodes, 2 light, 1 never lights, 1 damaged, 1 not in the archive");
  EXPECT_NE(table.numbers, "");
  // With the numbers unknown, rows go by model name, which moves landstal from first place to
  // fifth.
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
  // One byte over the limit of 64 MB, while the dictionary below is exactly at it and still
  // readable. The message rounds up, so 67108865 bytes are told as 65 MB and not as the limit
  // itself.
  car.modelPart = Stretch{0, 2048, (64u << 20) + 1, std::nullopt};
  car.dictionaryPart = Stretch{0, 4096, 64u << 20, std::nullopt};
  EXPECT_FALSE(Readable(car.modelPart));
  EXPECT_TRUE(Readable(car.dictionaryPart));
  const Row row = CheckCar(0, car, "", "", std::nullopt);
  EXPECT_EQ(row.outcome, Outcome::damaged);
  EXPECT_EQ(row.detail,
            "copcarla.dff: 65 MB, more than a model file or texture dictionary can be (64 MB at most); not read");
}

}  // namespace
}  // namespace pack
