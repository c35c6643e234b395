/*
 * Reads the cars out of a vehicle list in one pass over its lines. A small state tells whether the
 * current line is outside the sections, in `cars` or in another section, and only lines in `cars`
 * become entries. A line that cannot be used adds a message with its number and reading goes on,
 * so one bad line does not cost the rest.
 */
#include "archive/vehicle_list.hpp"

#include <algorithm>

#include "archive/files.hpp"
#include "text/text.hpp"

namespace archive {

using text::BaseName;
using text::Lower;

namespace {

// Accepts digits only and leaves `number` unchanged on failure. At most five digits keeps the sum
// at 99999 or less, so it cannot overflow before the range check; 00400 is read as 400, but 000400
// is refused for its length.
bool ModelNumber(std::string_view text, std::uint16_t& number) {
  if (text.empty() || text.size() > 5) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 65535) return false;
  number = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

VehicleList ReadVehicleList(std::string_view text, std::string_view fileName) {
  VehicleList list;
  const std::string name(BaseName(fileName));
  std::vector<bool> listed(65536);  // by model number
  enum class Where { outside, cars, other } where = Where::outside;
  bool sawCars = false;
  std::size_t carsLine = 0;
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a final newline find gives npos, and min turns that into the end of the text. `at`
    // then moves past the end, which stops the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    // The carriage return counts as a separator, so lines with Windows endings leave no stray
    // character on the last column.
    const std::vector<std::string_view> columns = text::Words(line, ", \t\r\v\f");
    if (columns.empty()) continue;
    const std::string first = Lower(columns[0]);
    if (where == Where::outside) {
      // A single word opens a section, whatever its name. Longer lines out here are ignored.
      if (columns.size() == 1) {
        where = first == "cars" ? Where::cars : Where::other;
        if (where == Where::cars) {
          sawCars = true;
          carsLine = lineNumber;
        }
      }
      continue;
    }
    // Checked before the section type, so `end` closes skipped sections too. Any other single word
    // inside `cars` is treated as a car with too few columns.
    if (columns.size() == 1 && first == "end") {
      where = Where::outside;
      continue;
    }
    if (where != Where::cars) continue;
    const std::string here = name + " line " + std::to_string(lineNumber) + ": ";
    ListedCar car;
    if (columns.size() < 4) {
      list.problems.push_back(here + "a car needs at least four columns (model number, model, texture dictionary, "
                              "type); this line is not read");
      continue;
    }
    if (!ModelNumber(columns[0], car.number)) {
      list.problems.push_back(here + text::Quote(columns[0]) +
                              " is no model number (0 to 65535); this line is not read");
      continue;
    }
    if (listed[car.number]) {
      // Searched only for a repeated number, to name its earlier line. The search finds a car
      // because a number is marked as listed only when its car is added.
      const auto first = std::find_if(list.cars.begin(), list.cars.end(),
                                      [&](const ListedCar& earlier) { return earlier.number == car.number; });
      list.problems.push_back(here + "model number " + std::to_string(car.number) + " is listed already on line " +
                              std::to_string(first->line) + "; the first is used");
      continue;
    }
    listed[car.number] = true;
    car.model = std::string(columns[1]);
    car.dictionary = std::string(columns[2]);
    car.type = std::string(columns[3]);
    car.line = lineNumber;
    list.cars.push_back(std::move(car));
  }
  if (!sawCars) {
    list.problems.push_back(name + " has no cars section (a line \"cars\" and the cars up to a line \"end\")");
  } else if (where == Where::cars) {
    // Still being in `cars` here means the text ran out before `end`. The message points to the
    // line that opened the section.
    list.problems.push_back(name + " line " + std::to_string(carsLine) +
                            ": the cars section has no line \"end\"; it is read to the end of the file");
  }
  return list;
}

}  // namespace archive
