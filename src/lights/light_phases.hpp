#pragma once
// The light nodes a model may carry, in cycle order, with the lengths of their
// phases in the default cycle, and the two textures the lights switch between:
// the one definition that the plugin, the tools, the checker page's module and
// the fuzz seeds read (tests write their expected values out instead). Header
// only and free of host code, so that tools can use it without the plugin.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lights {

// The textures of a model's dictionary: a light material shows the first
// while its light is off and is switched to the second while it is lit.
inline constexpr const char* kLightTexture = "vehiclespclights";
inline constexpr const char* kLitTexture = "vehiclespclights_on";

// The model number the tools take when none is given.
inline constexpr std::uint16_t kDefaultModelNumber = 400;

struct LightNode {
  const char* name;
  std::uint32_t phaseMs;  // how long the default cycle keeps the node lit
};

// A siren position is served by its first name, else by its second; in the
// default cycle the name found sets the length of the phase.
struct SirenPosition {
  char letter;       // the position's letter in a siren pattern
  const char* word;  // "left", "centre", "right"
  LightNode first;
  LightNode second;
};

inline constexpr std::array<SirenPosition, 3> kSirenPositions{{
    {'l', "left", {"siren_l", 150}, {"siren1_l", 100}},
    {'c', "centre", {"siren_c", 150}, {"siren1_c", 100}},
    {'r', "right", {"siren_r", 150}, {"siren1_r", 100}},
}};
inline constexpr std::size_t kSirenLeft = 0;
inline constexpr std::size_t kSirenCentre = 1;
inline constexpr std::size_t kSirenRight = 2;

struct StrobePosition {
  char letter;       // the position's letter in a strobe pattern
  const char* word;  // "left", "right"
  LightNode node;
};

inline constexpr std::array<StrobePosition, 2> kStrobePositions{{
    {'l', "left", {"strobelight_l", 100}},
    {'r', "right", {"strobelight_r", 100}},
}};
inline constexpr std::size_t kStrobeLeft = 0;
inline constexpr std::size_t kStrobeRight = 1;

// A full light bar: each siren position's first name, then both strobes.
inline constexpr std::array<const char*, 5> kFullLightBar{
    kSirenPositions[kSirenLeft].first.name, kSirenPositions[kSirenCentre].first.name,
    kSirenPositions[kSirenRight].first.name, kStrobePositions[kStrobeLeft].node.name,
    kStrobePositions[kStrobeRight].node.name};

// Patterns: a model's own sequence of phases instead of the default cycle.
inline constexpr char kDarkLetter = '-';
inline constexpr std::size_t kMaxPatternPhases = 16;
inline constexpr std::uint32_t kMinPatternPhaseMs = 10;
inline constexpr std::uint32_t kMaxPatternPhaseMs = 10000;

enum class PatternKind { Siren, Strobe };

struct PatternPhase {
  static constexpr std::uint8_t kDark = 0xFF;
  std::uint8_t position = kDark;  // index into kSirenPositions or kStrobePositions, or kDark
  std::uint32_t ms = 0;
};

// Always at least one phase once read; every phase's length within the limits.
struct LightPattern {
  std::uint8_t count = 0;
  std::array<PatternPhase, kMaxPatternPhases> phases{};
};

}  // namespace lights
