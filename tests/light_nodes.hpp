#pragma once
// The light nodes by their place in the plugin's phase table, and the lit
// phases that the cycle tests expect of them.

#include <cstdint>

#include "lights/light_phases.hpp"
#include "plugin_session.hpp"

namespace kestrune_test::light_nodes {

inline const lights::LightNode kL = lights::kSirenPositions[lights::kSirenLeft].first;
inline const lights::LightNode kC = lights::kSirenPositions[lights::kSirenCentre].first;
inline const lights::LightNode kR = lights::kSirenPositions[lights::kSirenRight].first;
inline const lights::LightNode kL1 = lights::kSirenPositions[lights::kSirenLeft].second;
inline const lights::LightNode kC1 = lights::kSirenPositions[lights::kSirenCentre].second;
inline const lights::LightNode kR1 = lights::kSirenPositions[lights::kSirenRight].second;
inline const lights::LightNode kStrobeL = lights::kStrobePositions[lights::kStrobeLeft].node;
inline const lights::LightNode kStrobeR = lights::kStrobePositions[lights::kStrobeRight].node;

// The node lit for `ms`; for its whole default phase; nothing lit for `ms`.
inline LitPhase Lit(const lights::LightNode& node, std::uint32_t ms) { return {node.name, ms}; }
inline LitPhase Full(const lights::LightNode& node) { return {node.name, node.phaseMs}; }
inline LitPhase Dark(std::uint32_t ms) { return {"", ms}; }

}  // namespace kestrune_test::light_nodes
