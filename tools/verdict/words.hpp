#pragma once
// The verdict in words, for the command line and the checker page alike: the
// node table's cells, the whole-vehicle lines, the sentence for a car that
// never lights and a pack row's outcome. The one place that words what
// verdict.hpp finds; everything else shows these texts as they are.

#include <string>
#include <vector>

#include "verdict/verdict.hpp"

namespace verdict {

struct VerdictWords {
  std::vector<std::string> head;               // the table's column titles
  std::vector<std::vector<std::string>> rows;  // per light node in kNodes order, a cell per column
  std::string legend;                          // what the light materials column counts
  // Whole-vehicle lines: the dictionary, each stage's siren and strobe
  // cycle, then the hints below.
  std::vector<std::string> lines;
  // Empty when some node lights; otherwise what keeps the car dark and what
  // to change, the model's nodes before the dictionary, in one sentence
  // ending in ", or this car never lights".
  std::string neverLights;
  // For a car that never lights, in place of the table: the light nodes
  // found, and the lines that may explain why (names that miss by letter
  // case or a letter, materials that glow all the time).
  std::string found;
  std::vector<std::string> hints;
};

VerdictWords WordVerdict(const Verdict& verdict);

// A node's cell "what the plugin does": one text, or one per stage
// ("stage 1: …; stage 2: …") where the stages differ.
std::string NodeNote(const Verdict& verdict, NodeId id);

// VerdictWords::lines and ::neverLights on their own.
std::vector<std::string> VehicleLines(const Verdict& verdict);
std::string NeverLightsWords(const Verdict& verdict);

// For a car that lights some of its light nodes but not all: the first thing
// that keeps one dark, e.g. "\"siren_c\" never lights: no object hangs on it".
std::string PartlyWords(const Verdict& verdict);

// A pack row's outcome: "lights: siren_l, siren_r", "lights partly: " and
// what PartlyWords says, "never lights: " and the never-lights sentence, or
// "no light nodes".
enum class CarLights { lights, partly, never, noLightNodes };
std::string CarOutcomeWords(CarLights lights, const std::vector<std::string>& lit, const std::string& detail);

}  // namespace verdict
