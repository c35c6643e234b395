#pragma once
// A light node named by what it is rather than by where it sits in a list:
// its cycle, its position in that cycle and, for a siren position, which of
// its two names. Names and words come from the plugin's phase table
// (lights/light_phases.hpp); the list of every node follows the one order
// of their names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lights/light_phases.hpp"
#include "modelfile/light_nodes.hpp"

namespace verdict {

// The siren cycle or the strobe cycle; the plugin's patterns say the same.
using Cycle = lights::PatternKind;

// How many positions a cycle has: left, centre, right for the sirens; left,
// right for the strobes.
constexpr std::size_t PositionCount(Cycle cycle) {
  return cycle == Cycle::Siren ? lights::kSirenPositions.size() : lights::kStrobePositions.size();
}

struct NodeId {
  Cycle cycle = Cycle::Siren;
  std::uint8_t position = 0;  // into lights::kSirenPositions or lights::kStrobePositions
  bool alternate = false;     // a siren position's second name, the one with a 1 in it

  constexpr bool Siren() const { return cycle == Cycle::Siren; }

  constexpr std::string_view Name() const {
    if (!Siren()) return lights::kStrobePositions[position].node.name;
    const lights::SirenPosition& at = lights::kSirenPositions[position];
    return alternate ? at.second.name : at.first.name;
  }

  // The position in words: "left", "centre", "right".
  constexpr const char* Word() const {
    return Siren() ? lights::kSirenPositions[position].word : lights::kStrobePositions[position].word;
  }

  // The name the plugin tries first for this position, and the other name
  // of a siren position (a strobe has one name, so it is its own other).
  constexpr NodeId First() const { return {cycle, position, false}; }
  constexpr NodeId Other() const { return {cycle, position, Siren() && !alternate}; }

  // Where the default cycle begins, and its last position.
  constexpr bool Starts() const { return position == 0; }
  constexpr bool Last() const { return position + 1u == PositionCount(cycle); }

  // Its place in kNodes: each siren position's two names, then the strobes.
  constexpr std::size_t Index() const {
    return Siren() ? 2u * position + (alternate ? 1u : 0u) : 2u * lights::kSirenPositions.size() + position;
  }

  friend constexpr bool operator==(NodeId a, NodeId b) {
    return a.cycle == b.cycle && a.position == b.position && a.alternate == b.alternate;
  }
  friend constexpr bool operator!=(NodeId a, NodeId b) { return !(a == b); }
};

// The first name of a cycle's position.
constexpr NodeId PositionNode(Cycle cycle, std::size_t position) {
  return {cycle, static_cast<std::uint8_t>(position), false};
}

// The node where a cycle's default run begins: its left position.
constexpr NodeId CycleStart(Cycle cycle) { return PositionNode(cycle, 0); }

// Every light node, in the one order of the light node names
// (modelfile/light_nodes.hpp): each siren position's two names, then the
// strobes.
inline constexpr std::size_t kNodeCount = modelfile::kLightNodeCount;
inline constexpr std::array<NodeId, kNodeCount> kNodes = [] {
  std::array<NodeId, kNodeCount> nodes{};
  for (std::size_t p = 0; p < lights::kSirenPositions.size(); ++p) {
    const NodeId first = PositionNode(Cycle::Siren, p);
    nodes[first.Index()] = first;
    nodes[first.Other().Index()] = first.Other();
  }
  for (std::size_t p = 0; p < lights::kStrobePositions.size(); ++p) {
    const NodeId strobe = PositionNode(Cycle::Strobe, p);
    nodes[strobe.Index()] = strobe;
  }
  return nodes;
}();
inline constexpr const std::array<std::string_view, kNodeCount>& kNodeNames = modelfile::kLightNodeNames;
static_assert(
    [] {
      for (std::size_t i = 0; i < kNodeCount; ++i) {
        if (kNodes[i].Name() != modelfile::kLightNodeNames[i]) return false;
      }
      return true;
    }(),
    "a node's place in kNodes is its name's place in kLightNodeNames");

// The node a pattern phase lights (its position's first name); none for a
// dark phase.
constexpr std::optional<NodeId> PhaseNode(const lights::PatternPhase& phase, Cycle cycle) {
  if (phase.position == lights::PatternPhase::kDark) return std::nullopt;
  return PositionNode(cycle, phase.position);
}

}  // namespace verdict
