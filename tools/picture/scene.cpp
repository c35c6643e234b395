/*
 * Flattens a model's meshes into one list of points and triangles in the vehicle's axes, beside
 * the places of its light nodes. SceneOf renumbers each mesh's vertices into that shared list.
 * Find then serves lookups by node name.
 */
#include "picture/scene.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

namespace picture {

namespace {

using modelfile::Vec3;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Null when the node has no place, which PageData writes as null; the pointer holds only while
// `nodes` is unchanged.
const NodePlace* Scene::Find(const std::string& node) const {
  for (const NodePlace& place : nodes) {
    if (place.name == node) return &place;
  }
  return nullptr;
}

Scene SceneOf(const modelfile::Model& model, const verdict::Verdict& verdict) {
  Scene scene;
  const std::vector<modelfile::Placement> placed = modelfile::Placements(model);
  constexpr auto kDropped = std::numeric_limits<std::uint32_t>::max();
  for (const modelfile::Atomic& atomic : model.atomics) {
    if (atomic.frame >= model.frames.size() || atomic.geometry >= model.geometries.size()) continue;
    const modelfile::Geometry& geometry = model.geometries[atomic.geometry];
    // From this geometry's vertex numbers to `scene.points`: with 10 points already there and
    // vertex 1 of three not finite, it holds 10, kDropped, 11.
    std::vector<std::uint32_t> index(geometry.vertices.size(), kDropped);
    for (std::size_t v = 0; v < geometry.vertices.size(); ++v) {
      const Vec3 at = placed[atomic.frame].Apply(geometry.vertices[v]);
      if (!Finite(at)) continue;
      index[v] = static_cast<std::uint32_t>(scene.points.size());
      scene.points.push_back(at);
    }
    for (const auto& t : geometry.triangles) {
      if (t[0] >= index.size() || t[1] >= index.size() || t[2] >= index.size()) continue;
      const std::array<std::uint32_t, 3> mapped{index[t[0]], index[t[1]], index[t[2]]};
      if (mapped[0] != kDropped && mapped[1] != kDropped && mapped[2] != kDropped) scene.triangles.push_back(mapped);
    }
  }
  for (const verdict::NodeReport& node : verdict.nodes) {
    if (!node.frame || *node.frame >= placed.size()) continue;
    const Vec3 at = placed[*node.frame].Apply({0, 0, 0});
    // A node whose place is not finite goes to the origin instead of being left out, so Find still
    // returns it.
    scene.nodes.push_back({std::string(node.name), Finite(at) ? at : Vec3{}});
  }
  return scene;
}

}  // namespace picture
