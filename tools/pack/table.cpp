/*
 * Orders the rows of a pack check, counts them into a summary and writes the table as aligned text
 * or tab-separated lines. MakeTable comes first and takes the rows over; TableText and
 * TabSeparated then print the finished table without changing it. Both build their lines through
 * Cells, so the columns and the outcome wording agree between the two forms. The summary, the note
 * on numbers and the mend lines appear in the aligned text alone.
 */
#include "pack/table.hpp"

#include <algorithm>

#include "archive/files.hpp"
#include "verdict/words.hpp"
#include "text/text.hpp"

namespace pack {

using text::Lower;

namespace {

std::string Join(const std::vector<std::string>& items, const char* between) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? between : "") + items[i];
  return out;
}

// "?" stands for a number that is unknown because no vehicle list was given.
std::string NumberText(const Row& row) { return row.number ? std::to_string(*row.number) : "?"; }

// Tabs and line ends would break the tab-separated form; messages have none,
// but names come from the files.
std::string Cell(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The order and count must match kHeader: TableText sizes its widths from the header and indexes
// them by cell.
std::vector<std::string> Cells(const Row& row, bool fromArchive) {
  return {NumberText(row), Cell(row.model), Cell(row.dictionary), Cell(Join(row.nodes, ", ")),
          Cell(OutcomeText(row, fromArchive))};
}

const std::vector<std::string> kHeader = {"number", "model", "dictionary", "light nodes", "outcome"};

}  // namespace

// Goes by outcome alone, so it is also true for a car whose nodes match by all but letter case and
// whose node list is empty; MakeTable tests the list as well.
bool HasLightNodes(const Row& row) {
  return row.outcome == Outcome::lights || row.outcome == Outcome::lightsPartly || row.outcome == Outcome::neverLights;
}

std::string OutcomeText(const Row& row, bool fromArchive) {
  using verdict::CarLights;
  switch (row.outcome) {
    case Outcome::lights:
      return verdict::CarOutcomeWords(CarLights::lights, row.lit, row.detail);
    case Outcome::lightsPartly:
      return verdict::CarOutcomeWords(CarLights::partly, row.lit, row.detail);
    case Outcome::neverLights:
      return verdict::CarOutcomeWords(CarLights::never, row.lit, row.detail);
    case Outcome::noLightNodes:
      return verdict::CarOutcomeWords(CarLights::noLightNodes, row.lit, row.detail);
    case Outcome::damaged: return "damaged: " + row.detail;
    // Leaves the switch for the wording below, which depends on where the files came from.
    case Outcome::missing: break;
  }
  return std::string(fromArchive ? "not in the archive: " : "not among the files given: ") + row.detail;
}

Table MakeTable(std::vector<Row> rows, bool numbersKnown, bool fromArchive) {
  Table table;
  table.fromArchive = fromArchive;
  // By number (unknown ones last), then name, then the order given.
  std::vector<std::pair<std::string, std::size_t>> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The keys are compared as text, so numbers need equal length: 400 becomes "100400" and 1000
    // becomes "101000", in the right order, where "1000" would sort before "400". The largest
    // 16-bit number gives 165535, still six digits. "~" comes after the digits in ASCII, which
    // puts unknown numbers last.
    const std::string number = rows[i].number ? std::to_string(100000 + *rows[i].number) : "~";
    // The position breaks ties between equal keys, so cars of the same number and name keep the
    // order given.
    order.emplace_back(number + Lower(rows[i].model), i);
  }
  std::sort(order.begin(), order.end());
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  // Each position occurs once in `order`, so no row is moved from twice.
  for (const auto& [key, i] : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
  const auto count = [&](Outcome outcome) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const Row& row) { return row.outcome == outcome; }));
  };
  // The counts need not add up to the total: a car without light nodes is in the vehicle count and
  // in no other. Two cars, one lighting and one without nodes, give "2 vehicles: 1 with light
  // nodes, 1 lights, 0 never light".
  const std::size_t lights = count(Outcome::lights);
  const std::size_t partly = count(Outcome::lightsPartly);
  const std::size_t never = count(Outcome::neverLights);
  // As the rows show them: a car whose nodes miss their names only by letter
  // case never lights, but shows no light nodes.
  const std::size_t withNodes = static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const Row& row) { return HasLightNodes(row) && !row.nodes.empty(); }));
  const std::size_t damaged = count(Outcome::damaged);
  const std::size_t missing = count(Outcome::missing);
  // Cars that light only partly are counted apart, and only when there are any.
  table.summary = std::to_string(rows.size()) + (rows.size() == 1 ? " vehicle: " : " vehicles: ") +
                  std::to_string(withNodes) + " with light nodes, " + std::to_string(lights) +
                  (lights == 1 ? " lights, " : " light, ") +
                  (partly ? std::to_string(partly) + (partly == 1 ? " lights partly, " : " light partly, ") : "") +
                  std::to_string(never) + (never == 1 ? " never lights" : " never light");
  if (damaged) table.summary += ", " + std::to_string(damaged) + " damaged";
  if (missing) table.summary += ", " + std::to_string(missing) + (fromArchive ? " not in the archive" : " not given");
  if (!numbersKnown) {
    table.numbers = "model numbers unknown (no vehicles.ide): each model is paired with the dictionary of its own "
                    "name, and the settings' [Model N] patterns are not applied";
  }
  table.rows = std::move(rows);
  return table;
}

std::string TableText(const Table& table) {
  std::vector<std::vector<std::string>> lines = {kHeader};
  for (const Row& row : table.rows) lines.push_back(Cells(row, table.fromArchive));
  std::vector<std::size_t> width(kHeader.size(), 0);
  for (const auto& line : lines) {
    // The last column is left unmeasured and unpadded, so a long outcome widens nothing and the
    // padding adds no spaces at a line's end.
    for (std::size_t c = 0; c + 1 < line.size(); ++c) width[c] = std::max(width[c], line[c].size());
  }
  std::string out = table.summary + "\n";
  if (!table.numbers.empty()) out += table.numbers + "\n";
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto& line = lines[l];
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      text += line[c];
      // Two spaces separate the widest cell from the next column. Under "number", six wide, "400"
      // gets 6 - 3 + 2 = 5 spaces. Widths count bytes, not characters.
      if (c + 1 < line.size()) text += std::string(width[c] - line[c].size() + 2, ' ');
    }
    out += text + "\n";
    if (l > 0 && !table.rows[l - 1].mend.empty()) out += "    " + table.rows[l - 1].mend + "\n";
  }
  return out;
}

// Cells has already turned tabs and line ends inside a cell into spaces, so each row stays one
// line of five fields.
std::string TabSeparated(const Table& table) {
  std::string out = Join(kHeader, "\t") + "\n";
  for (const Row& row : table.rows) out += Join(Cells(row, table.fromArchive), "\t") + "\n";
  return out;
}

}  // namespace pack
