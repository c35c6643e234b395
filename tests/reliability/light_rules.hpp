#pragma once
// What any drawing of the real plugin in the test host must show, judged only
// from the host's memory: every material keeps its original bits unless it is
// a light material of a lit siren or strobe node of the vehicle being drawn.
// Shared by the soak test and the event fuzzer; reports in words, not asserts.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game.hpp"

namespace kestrune_reliability {

// Small model descriptions for the soak and the fuzzer.
inline testhost::NodeSpec Node(const char* name,
                               std::vector<std::vector<testhost::Shows>> geometries = {{testhost::Shows::OffTexture}}) {
  return testhost::NodeSpec{name, std::move(geometries)};
}

inline testhost::ModelSpec Spec(std::vector<testhost::NodeSpec> nodes, bool off = true, bool on = true) {
  testhost::ModelSpec spec;
  spec.nodes = std::move(nodes);
  spec.offTexture = off;
  spec.onTexture = on;
  return spec;
}

class LightRules {
 public:
  // Takes every material's words as they stand now, before anything is lit.
  // `models` must name every model defined in `game`; materials must not be
  // shared between nodes.
  LightRules(testhost::Game& game, const std::vector<int>& models);

  struct Verdict {
    std::string fault;            // empty when the drawing obeys every rule
    std::set<std::string> lit;    // nodes whose light materials were switched
    std::vector<std::uint32_t> words;  // every material's words as judged
  };

  // Judges `game.lastDrawing` and every other material right after it.
  // `mayLight` is false when this vehicle cannot be lit now (dead, or never
  // switched on since it got its model).
  Verdict CheckDrawing(bool mayLight) const;

  // Empty when `words` (as Game::MaterialWords gives them) are the originals.
  std::string CheckOriginal(const std::vector<std::uint32_t>& words) const;

  // Whether vehicles of this model can ever be lit: both light textures.
  bool CanLight(int model) const;

 private:
  struct Original {
    std::uint32_t texture;
    std::uint32_t ambient;
    std::size_t word;  // index of its texture word in Game::MaterialWords
  };
  struct ModelFacts {
    bool canLight = false;
    bool complete = false;  // every siren and strobe position has a light material
  };

  testhost::Game& game_;
  std::vector<std::uint32_t> originalWords_;
  std::map<const testhost::Material*, Original> originals_;
  std::map<int, ModelFacts> facts_;
};

}  // namespace kestrune_reliability
