#pragma once
// What the plugin will do with a vehicle: its parsed model and texture
// dictionary, run through the plugin's own light code in the tools' host in
// memory (light_run.hpp), and put in words.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lights/light_phases.hpp"
#include "modelfile/model.hpp"

namespace modelfile {

// The light nodes, in this order everywhere below: each siren position's first
// and second name, then the strobes, as the plugin's phase table gives them.
inline constexpr std::array<std::string_view, 8> kNodeNames = [] {
  std::array<std::string_view, 8> names{};
  for (std::size_t p = 0; p < lights::kSirenPositions.size(); ++p) {
    names[2 * p] = lights::kSirenPositions[p].first.name;
    names[2 * p + 1] = lights::kSirenPositions[p].second.name;
  }
  for (std::size_t p = 0; p < lights::kStrobePositions.size(); ++p) names[6 + p] = lights::kStrobePositions[p].node.name;
  return names;
}();

using lights::kLightTexture;
using lights::kLitTexture;

struct NodeReport {
  std::string_view name;           // one of kNodeNames
  bool present = false;            // a frame has exactly this name
  std::size_t objects = 0;         // atomics on that frame
  std::size_t lightMaterials = 0;  // their material slots whose texture is kLightTexture
  // Their material slots whose texture is kLitTexture from the start: the
  // plugin never switches them, so they glow whether the lights are on or off.
  std::size_t alwaysLitMaterials = 0;
  std::string caseVariant;         // when absent: a frame name equal to it but for letter case
  std::string note;                // what the plugin does with this node, in plain words
  bool lights = false;             // the plugin lights it in some drive
};

struct TextureNearMiss {
  std::string name;         // as written in the file
  std::string_view meant;   // kLightTexture or kLitTexture
  bool inDictionary = false;  // false: a material's texture in the model
};

struct Verdict {
  std::array<NodeReport, 8> nodes;
  bool hasLightTexture = false;  // the dictionary holds kLightTexture
  bool hasLitTexture = false;    // the dictionary holds kLitTexture
  std::vector<TextureNearMiss> nearMisses;
  // Whole-vehicle lines: dictionary, siren cycle, strobe cycle, letter case,
  // near misses, materials that show the lit texture from the start.
  std::vector<std::string> lines;
  // Empty when some node lights; otherwise why none ever does and what to
  // change, for each cycle that has nodes, in one sentence ending in ", or
  // this car never lights".
  std::string neverLights;
};

// The model's own patterns from the settings; null: the default cycle.
struct Patterns {
  const lights::LightPattern* siren = nullptr;
  const lights::LightPattern* strobe = nullptr;
};

Verdict Judge(const Model& model, const Dictionary& dictionary, const Patterns& patterns = {});

// A model with light stages, each stage's patterns in order, stage 1 first:
// the siren and strobe lines are given for every stage, phase by phase, a
// node's note says what it does in each stage where that differs, and a node
// lights when it lights in any stage. One stage gives the verdict above.
Verdict JudgeStages(const Model& model, const Dictionary& dictionary, const std::vector<Patterns>& stages);

}  // namespace modelfile
