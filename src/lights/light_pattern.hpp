#pragma once
// Light patterns of the settings: a model's section "[Model N]" may give its
// siren and strobe lights a sequence of phases of its own,
//   SirenPattern = l80 -40 l80 -40 r80 -40 r80 -40
//   StrobePattern = l100 r100
// each phase a node letter ('-' for dark) and a length in ms. They are read
// once at start-up; a pattern that cannot be read is left out whole, and the
// model keeps the default cycle.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lights/light_phases.hpp"

namespace shell {
class IniFile;
}

namespace lights {

enum class PatternFault { None, NoPhases, UnknownLetter, NoLength, BadLength, OutOfRange, TooManyPhases };

struct PatternReading {
  LightPattern pattern;  // count 0 unless the whole text was read
  PatternFault fault = PatternFault::None;
  std::size_t phase = 0;  // 1-based phase at fault, 0 when none
  std::string phaseText;  // that phase as written

  bool Ok() const { return fault == PatternFault::None; }
};

// Phases are separated by spaces or tabs; letters are lower case.
PatternReading ReadPattern(std::string_view text, PatternKind kind);

// What was wrong, in words for a modder, e.g. `unknown letter 'x' in phase 2 "x40"`.
std::string DescribeFault(const PatternReading& reading, PatternKind kind);

// The pattern written out as the settings take it, e.g. "l80 -40 r80".
std::string PatternText(const LightPattern& pattern, PatternKind kind);

// The keys of a model's section.
inline constexpr const char* kSirenPatternKey = "SirenPattern";
inline constexpr const char* kStrobePatternKey = "StrobePattern";

// The section of a model number, "Model 596" for 596.
std::string ModelSectionName(std::uint16_t model);

// A model's patterns; a missing one leaves that cycle at its default.
struct ModelPatterns {
  bool hasSiren = false;
  bool hasStrobe = false;
  LightPattern siren;
  LightPattern strobe;
};

using PatternTable = std::map<std::uint16_t, ModelPatterns>;

// Every "[Model N]" section's patterns, N from 0 to 65535 written as the log
// writes it. `problems` gets one line per pattern that was ignored, naming
// the section, the key and what was wrong.
PatternTable ReadModelPatterns(const shell::IniFile& settings, std::vector<std::string>& problems);

// Filled at start-up, read when a vehicle gets its model.
extern PatternTable modelPatterns;

}  // namespace lights
