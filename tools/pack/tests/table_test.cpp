/*
 * Checks the table that lists one row per car: its summary line, its order, and its two printed
 * forms, one padded for reading and one with tabs. Rows() supplies one car for each of five
 * outcomes, and the tests pass these, or some of them with changes and additions, through
 * MakeTable. The results are compared with literal texts, so a change of wording, spacing or
 * column order fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/table.hpp"

namespace pack {
namespace {

// The numbers run 597, 596, 400, 601, 599, so a table that kept the given order would fail. Tests
// pick rows by index (0 lights, 1 never lights), so a new row belongs at the end, and it changes
// the expected counts.
std::vector<Row> Rows() {
  Row lights{597, "copcarsf", "copcarsf", {"siren_l", "siren_r"}, {"siren_l", "siren_r"}, Outcome::lights, "", 0, ""};
  Row never{596, "copcarla", "copcarla", {"siren_l"}, {}, Outcome::neverLights, "add the texture, or this car never lights", 0, ""};
  Row none{400, "landstal", "landstal", {}, {}, Outcome::noLightNodes, "no node", 0, ""};
  Row damaged{601, "swatvan", "swatvan", {}, {}, Outcome::damaged, "swatvan.dff: offset 0x0: chunk header needs 12 bytes, 0 remain", 0, ""};
  Row missing{599, "copcarru", "policetxd", {}, {}, Outcome::missing, "policetxd.txd", 0, ""};
  return {lights, never, none, damaged, missing};
}

TEST(MakeTable, SortsByNumberAndCountsOutcomes) {
  const Table table = MakeTable(Rows(), true, true);
  // Each column but the last is as wide as its widest cell plus two spaces. Car 400 has no light
  // nodes, so the summary counts it only in the total of 5.
  EXPECT_EQ(TableText(table),
            "5 vehicles: 2 with light nodes, 1 lights, 1 never lights, 1 damaged, 1 not in the archive\n"
            "number  model     dictionary  light nodes       outcome\n"
            "400     landstal  landstal                      no light nodes\n"
            "596     copcarla  copcarla    siren_l           never lights: add the texture, or this car never lights\n"
            "597     copcarsf  copcarsf    siren_l, siren_r  lights: siren_l, siren_r\n"
            "599     copcarru  policetxd                     not in the archive: policetxd.txd\n"
            "601     swatvan   swatvan                       damaged: swatvan.dff: offset 0x0: chunk header needs 12 "
            "bytes, 0 remain\n");
  EXPECT_EQ(TabSeparated(table),
            "number\tmodel\tdictionary\tlight nodes\toutcome\n"
            "400\tlandstal\tlandstal\t\tno light nodes\n"
            "596\tcopcarla\tcopcarla\tsiren_l\tnever lights: add the texture, or this car never lights\n"
            "597\tcopcarsf\tcopcarsf\tsiren_l, siren_r\tlights: siren_l, siren_r\n"
            "599\tcopcarru\tpolicetxd\t\tnot in the archive: policetxd.txd\n"
            "601\tswatvan\tswatvan\t\tdamaged: swatvan.dff: offset 0x0: chunk header needs 12 bytes, 0 remain\n");
}

TEST(MakeTable, WithoutNumbersSortsByNameAndSaysSo) {
  std::vector<Row> rows = Rows();
  for (Row& row : rows) row.number.reset();
  rows[0].model = "Copcarsf\tx";  // a name with a tab stays in its cell
  const Table table = MakeTable(rows, false, false);
  EXPECT_EQ(table.summary, "5 vehicles: 2 with light nodes, 1 lights, 1 never lights, 1 damaged, 1 not given");
  EXPECT_EQ(table.numbers,
            "model numbers unknown (no vehicles.ide): each model is paired with the dictionary of its own name, and "
            "the settings' [Model N] patterns are not applied");
  std::vector<std::string> order;
  for (const Row& row : table.rows) order.push_back(row.model);
  // Sorting ignores letter case: by plain byte order the capital in "Copcarsf" would put it first.
  // The stored name keeps its tab, and only the printed cell below turns it into a space.
  EXPECT_EQ(order, (std::vector<std::string>{"copcarla", "copcarru", "Copcarsf\tx", "landstal", "swatvan"}));
  EXPECT_EQ(TabSeparated(table).rfind("number\tmodel\tdictionary\tlight nodes\toutcome\n?\tcopcarla\tcopcarla\tsiren_l\tnever lights: add", 0), 0u);
  EXPECT_NE(TabSeparated(table).find("?\tCopcarsf x\tcopcarsf\t"), std::string::npos);
  // Row 1 is copcarru after sorting, the missing one. The false flag changes the wording from "not
  // in the archive" to "not among the files given".
  EXPECT_EQ(OutcomeText(table.rows[1], false), "not among the files given: policetxd.txd");
}

// Cars that light only some of their light nodes are counted apart and
// marked so; "lights" then stays for cars whose every node found lights.
TEST(MakeTable, CountsCarsThatLightPartlyApart) {
  const Row partly{598, "copcarvg", "copcarvg", {"siren_l", "siren_c"}, {"siren_l"}, Outcome::lightsPartly,
                   "\"siren_c\" never lights: no object hangs on it", 0, ""};
  const Row lookAlike{599, "copcarru", "copcarru", {}, {}, Outcome::neverLights, "\"Siren_L\" is not \"siren_l\"", 0, ""};
  struct Case {
    std::vector<Row> rows;
    const char* summary;
  };
  // The second case repeats one car, number and all, and still counts 4 vehicles, so equal rows
  // are not merged. The verb follows its count: "1 lights partly", but "2 light partly".
  const Case cases[] = {
      {{Rows()[0], partly}, "2 vehicles: 2 with light nodes, 1 lights, 1 lights partly, 0 never light"},
      {{Rows()[0], Rows()[1], partly, partly},
       "4 vehicles: 4 with light nodes, 1 lights, 2 light partly, 1 never lights"},
      // Nodes that miss their names by letter case: the car never lights, and its row shows no light node.
      {{Rows()[0], lookAlike}, "2 vehicles: 1 with light nodes, 1 lights, 1 never lights"},
  };
  for (const Case& c : cases) {
    const Table table = MakeTable(c.rows, true, true);
    EXPECT_EQ(table.summary, c.summary);
  }
  EXPECT_TRUE(HasLightNodes(partly));
  EXPECT_EQ(OutcomeText(partly, true), "lights partly: \"siren_c\" never lights: no object hangs on it");
}

TEST(MakeTable, CountsAgreeInTheSingular) {
  const Table table = MakeTable({Rows()[0]}, true, true);
  // Zero takes the plural verb and is still printed for "never light", while the partly, damaged
  // and missing counts are left out when they are zero.
  EXPECT_EQ(table.summary, "1 vehicle: 1 with light nodes, 1 lights, 0 never light");
}

}  // namespace
}  // namespace pack
