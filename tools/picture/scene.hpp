#pragma once
// What the page draws: the vehicle's body as points and triangles, and where
// each of its light nodes sits, in the model's own axes (x right, y forward,
// z up, metres).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modelfile/model.hpp"
#include "verdict/verdict.hpp"

namespace picture {

struct NodePlace {
  std::string name;
  modelfile::Vec3 at;
};

struct Scene {
  std::vector<modelfile::Vec3> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;  // indices into `points`
  std::vector<NodePlace> nodes;                         // light nodes, in timeline order
  const NodePlace* Find(const std::string& node) const;
};

// A model file: every object's mesh placed through its frame, and each light
// node at the frame the verdict found it on.
// Points that are not finite numbers (a damaged file) are left out.
Scene SceneOf(const modelfile::Model& model, const verdict::Verdict& verdict);

}  // namespace picture
