#pragma once
// The eight light node names in the one order every tool lists them in: the
// timeline's rows, the picture's nodes, the verdict's node lines and the
// command line's help. Position by position as the plugin's phase table
// (lights/light_phases.hpp) holds them: each siren position's first name,
// then its second, then the strobes. Index 2p and 2p + 1 are siren position
// p's two names, 6 + p strobe position p.

#include <array>
#include <cstddef>
#include <string_view>

#include "lights/light_phases.hpp"

namespace modelfile {

inline constexpr std::size_t kLightNodeCount = 2 * lights::kSirenPositions.size() + lights::kStrobePositions.size();

inline constexpr std::array<std::string_view, kLightNodeCount> kLightNodeNames = [] {
  std::array<std::string_view, kLightNodeCount> names{};
  std::size_t i = 0;
  for (const lights::SirenPosition& position : lights::kSirenPositions) {
    names[i++] = position.first.name;
    names[i++] = position.second.name;
  }
  for (const lights::StrobePosition& position : lights::kStrobePositions) names[i++] = position.node.name;
  return names;
}();

}  // namespace modelfile
