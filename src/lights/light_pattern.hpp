#pragma once
// Light patterns of the settings: a model's section "[Model N]" may give its
// siren and strobe lights a sequence of phases of its own,
//   SirenPattern = l80 -40 l80 -40 r80 -40 r80 -40
//   StrobePattern = l100 r100
// each phase a node letter ('-' for dark) and a length in ms. The two keys
// with 2, 3 or 4 after them ("SirenPattern2", "StrobePattern2", ...) give the
// model further stages, which a key steps through. They are read once at
// start-up; a pattern that cannot be read is left out whole, and that part of
// its stage runs the default cycle.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lights/light_phases.hpp"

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

// The keys of a model's section; stage 1's carry no number.
inline constexpr const char* kSirenPatternKey = "SirenPattern";
inline constexpr const char* kStrobePatternKey = "StrobePattern";

// The most stages a model can have, counting stage 1.
inline constexpr std::size_t kMaxLightStages = 4;

// The key of a part in the stage of that number, "SirenPattern3" for stage 3.
std::string StagePatternKey(PatternKind kind, std::size_t stageNumber);

// A model number as a section name writes it: decimal, no sign, no leading
// zero, at most 65535. False for anything else.
bool ReadModelNumber(std::string_view digits, std::uint16_t& model);

// The section of a model number, "Model 596" for 596: the prefix and the number.
inline constexpr std::string_view kModelSectionPrefix = "Model ";
std::string ModelSectionName(std::uint16_t model);

// How a line about an ignored pattern starts: "[Model 596] SirenPattern2
// ignored: " for a section and key; "[Model 596] " for the section alone.
std::string IgnoredPatternLineStart(std::string_view section, std::string_view key = {});

// One stage's patterns; a missing one leaves that cycle at its default.
struct StagePatterns {
  bool hasSiren = false;
  bool hasStrobe = false;
  LightPattern siren;
  LightPattern strobe;
  std::uint8_t number = 1;  // the number its keys carry; gaps between stages are skipped
};

// A model's stages in order: stage 1 always, then each later stage that has a
// pattern that reads.
struct ModelPatterns {
  std::uint8_t stageCount = 1;
  std::array<StagePatterns, kMaxLightStages> stages{};
};

using PatternTable = std::map<std::uint16_t, ModelPatterns>;

// The settings as read: each section's keys and their text values.
using SettingsSections = std::map<std::string, std::map<std::string, std::string>>;

// Every "[Model N]" section with a pattern that reads, in any stage, N from 0 to 65535 written as the log
// writes it. `problems` gets one line per pattern that was ignored, naming
// the section, the key and what was wrong.
PatternTable ReadModelPatterns(const SettingsSections& sections, std::vector<std::string>& problems);

}  // namespace lights
