/*
 * Reduces a model and its dictionary to the test host's ModelSpec: named frames become nodes,
 * their atomics become lists of material kinds, and two flags tell which light textures the
 * dictionary holds. NodeNamesOf cuts such a spec down to its names.
 */
#include "verdict/host_model.hpp"

#include <algorithm>
#include <string>

#include "lights/light_phases.hpp"

namespace verdict {

namespace {

testhost::Shows ShowsOf(const modelfile::Material& material) {
  if (material.texture == lights::kLightTexture) return testhost::Shows::OffTexture;
  if (material.texture == lights::kLitTexture) return testhost::Shows::OnTexture;
  return testhost::Shows::Other;
}

}  // namespace

testhost::ModelSpec HostModelOf(const modelfile::Model& model, const modelfile::Dictionary& dictionary) {
  testhost::ModelSpec host;
  for (std::size_t f = 0; f < model.frames.size(); ++f) {
    // Unnamed frames are skipped but still counted in f, since atomics refer to frames by index.
    if (model.frames[f].name.empty()) continue;
    testhost::NodeSpec node{model.frames[f].name, {}};
    for (const modelfile::Atomic& atomic : model.atomics) {
      // A model built by hand rather than read may hold any index.
      if (atomic.frame != f || atomic.geometry >= model.geometries.size()) continue;
      // Each atomic adds its own list, which stays empty when its geometry has no materials.
      std::vector<testhost::Shows>& materials = node.geometries.emplace_back();
      for (const modelfile::Material& material : model.geometries[atomic.geometry].materials) {
        materials.push_back(ShowsOf(material));
      }
    }
    host.nodes.push_back(std::move(node));
  }
  const auto holds = [&](const char* name) {
    return std::find(dictionary.textures.begin(), dictionary.textures.end(), name) != dictionary.textures.end();
  };
  host.offTexture = holds(lights::kLightTexture);
  host.onTexture = holds(lights::kLitTexture);
  return host;
}

testhost::ModelSpec NodeNamesOf(const testhost::ModelSpec& model) {
  testhost::ModelSpec names;
  // Geometries stay empty, and the texture flags keep ModelSpec's defaults.
  for (const testhost::NodeSpec& node : model.nodes) names.nodes.push_back(testhost::NodeSpec{node.name});
  return names;
}

}  // namespace verdict
