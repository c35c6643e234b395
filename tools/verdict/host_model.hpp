#pragma once
// A read model file and its dictionary as every host takes a model: the one
// adapter from the files to the hosts' model description, for the drive, the
// simulated drive, the verdict and the checker page alike.

#include "testhost/model_spec.hpp"
#include "modelfile/model.hpp"

namespace verdict {

// One node per named frame (unnamed ones cannot be looked up), one object
// per atomic attached to it, each material showing the light texture, the lit
// texture or something else by its exact texture name; the dictionary's two
// light textures by their exact names.
testhost::ModelSpec HostModelOf(const modelfile::Model& model, const modelfile::Dictionary& dictionary);

// The same nodes, each with one object whose one material shows the light
// texture, and both light textures: what the light code does with the
// model's node names alone, whatever its materials.
testhost::ModelSpec NodeNamesOf(const testhost::ModelSpec& model);

}  // namespace verdict
