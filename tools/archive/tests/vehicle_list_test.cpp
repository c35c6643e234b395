/*
 * Checks ReadVehicleList on small texts written out in full. Each case gives the text, the cars
 * expected from it and the exact problem messages. Cars flattens the parsed list into strings so
 * that both results compare as plain vectors, and Keep may save each text on its way to the
 * parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/tests/corpus.hpp"
#include "archive/vehicle_list.hpp"

namespace archive {
namespace {

// Puts a car into one string, such as "596 copcarla copcarla car @6", where the part after @ is
// its line. A failed comparison then shows every field at once.
std::vector<std::string> Cars(const VehicleList& list) {
  std::vector<std::string> out;
  for (const ListedCar& car : list.cars) {
    out.push_back(std::to_string(car.number) + " " + car.model + " " + car.dictionary + " " + car.type + " @" +
                  std::to_string(car.line));
  }
  return out;
}

// One input with everything it must produce; empty `problems` means the text has to be read
// without complaint.
struct Case {
  const char* what;
  std::string text;
  std::vector<std::string> cars;
  std::vector<std::string> problems;
};

TEST(ReadVehicleList, ReadsTheCarsSectionOnly) {
  const std::vector<Case> cases = {
      {"commas, spaces and tabs separate; comments and other sections are skipped",
       "# vehicles\r\n"
       "objs\n"
       "1, notacar, notacar, car\n"
       "end\n"
       "cars\r\n"
       "596,\tcopcarla, copcarla, car, COPCARLA, POLICAR, null, executive, 10, 0, 0, -1, 0.7, 0.7, -1\r\n"
       "  597 copcarsf copcarsf car   # a comment after the columns\n"
       "\n"
       "#598, commented, out, car\n"
       "599,copcarru,policetxd,car\n"
       "end\n"
       "peds\n"
       "600, notacar, notacar, car\n"
       "end\n",
       {"596 copcarla copcarla car @6", "597 copcarsf copcarsf car @7", "599 copcarru policetxd car @10"},
       {}},
      {"section names and end in any letter case",
       "CARS\n400 landstal landstal car\nEND\n", {"400 landstal landstal car @2"}, {}},
      {"unreadable lines are named and the rest is read",
       "cars\n"
       "400, landstal\n"
       "x401, bravura, bravura, car\n"
       "70000, big, big, car\n"
       "-1, neg, neg, car\n"
       "402, buffalo, buffalo, car\n"
       "402, again, again, car\n"
       "end\n",
       {"402 buffalo buffalo car @6"},
       {"vehicles.ide line 2: a car needs at least four columns (model number, model, texture dictionary, type); "
        "this line is not read",
        "vehicles.ide line 3: \"x401\" is no model number (0 to 65535); this line is not read",
        "vehicles.ide line 4: \"70000\" is no model number (0 to 65535); this line is not read",
        "vehicles.ide line 5: \"-1\" is no model number (0 to 65535); this line is not read",
        "vehicles.ide line 7: model number 402 is listed already on line 6; the first is used"}},
      {"no end line", "cars\n400 landstal landstal car\n", {"400 landstal landstal car @2"},
       {"vehicles.ide line 1: the cars section has no line \"end\"; it is read to the end of the file"}},
      {"no cars section", "objs\n1 a b c\nend\n", {},
       {"vehicles.ide has no cars section (a line \"cars\" and the cars up to a line \"end\")"}},
      {"empty", "", {}, {"vehicles.ide has no cars section (a line \"cars\" and the cars up to a line \"end\")"}},
  };
  for (const Case& c : cases) {
    // The path has a folder, but the messages start with the bare file name.
    const VehicleList list = ReadVehicleList(testing::Keep("list", c.text), "data/vehicles.ide");
    EXPECT_EQ(Cars(list), c.cars) << c.what;
    EXPECT_EQ(list.problems, c.problems) << c.what;
  }
}

}  // namespace
}  // namespace archive
