#pragma once
// The pack's one table: a summary line, then one row per car by model number,
// each outcome in a few words; as aligned text and as tab-separated text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack {

// lights: every light node found lights; lightsPartly: some do, some never do.
enum class Outcome { lights, lightsPartly, neverLights, noLightNodes, damaged, missing };

struct Row {
  std::optional<std::uint16_t> number;  // unknown without the vehicle list
  std::string model;
  std::string dictionary;
  std::vector<std::string> nodes;  // the light nodes the model has
  std::vector<std::string> lit;    // of those, the ones that light
  Outcome outcome = Outcome::missing;
  // Lights partly: the first thing that keeps a node dark; never lights:
  // what keeps the car dark; damaged: the readers' messages; missing: the
  // files that are not there.
  std::string detail;
  std::size_t car = 0;  // its place in the pairing, so that its files can be found again
  // Once the pack is mended: what the mend made of the car, or the choice it
  // waits for; empty when there was nothing to mend.
  std::string mend;
};

// Past this many cars the page shows only those with light nodes at first.
inline constexpr std::size_t kLargePack = 30;

struct Table {
  // "212 vehicles: 14 with light nodes, 9 light, 2 light partly, 3 never light"
  std::string summary;
  std::string numbers;  // empty, or that the model numbers are unknown and what follows
  bool fromArchive = false;
  std::vector<Row> rows;  // by model number, else by model name
};

Table MakeTable(std::vector<Row> rows, bool numbersKnown, bool fromArchive);

// True for a car that has a light node, or a frame that misses one only by letter case.
bool HasLightNodes(const Row& row);

// "lights: siren_l, siren_r", "lights partly: …", "never lights: …", "no
// light nodes" (worded by verdict/words.hpp), "damaged: …", "not in the
// archive: copcarla.txd".
std::string OutcomeText(const Row& row, bool fromArchive);

// The summary, the numbers' note, then the rows in aligned columns, each
// mended row followed by its mend's line.
std::string TableText(const Table& table);

// A header line, then one line per row: number, model, dictionary, light
// nodes, outcome, separated by tabs.
std::string TabSeparated(const Table& table);

}  // namespace pack
