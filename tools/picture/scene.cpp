#include "picture/scene.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace preview {

namespace {

using modelfile::Vec3;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

using Outline = std::vector<std::pair<float, float>>;  // (x, y), convex, in order around

// A closed solid between two outlines of as many corners: `lower` at height
// `z0`, `upper` at `z1`.
void AddSolid(Scene& scene, const Outline& lower, float z0, const Outline& upper, float z1) {
  const auto base = static_cast<std::uint32_t>(scene.points.size());
  const auto n = static_cast<std::uint32_t>(lower.size());
  for (const auto& [x, y] : lower) scene.points.push_back({x, y, z0});
  for (const auto& [x, y] : upper) scene.points.push_back({x, y, z1});
  for (std::uint32_t i = 1; i + 1 < n; ++i) {
    scene.triangles.push_back({base, base + i, base + i + 1});
    scene.triangles.push_back({base + n, base + n + i, base + n + i + 1});
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = (i + 1) % n;
    scene.triangles.push_back({base + i, base + j, base + n + j});
    scene.triangles.push_back({base + i, base + n + j, base + n + i});
  }
}

Outline Rectangle(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

void AddBox(Scene& scene, Vec3 low, Vec3 high) {
  const Outline r = Rectangle(low.x, low.y, high.x, high.y);
  AddSolid(scene, r, low.z, r, high.z);
}

// A saloon of 4.9 by 1.9 metres: body with cut corners, a cabin narrowing to
// its roof, four wheels and two mirrors.
void AddStandardBody(Scene& scene) {
  const auto body = [](float w, float cut) {
    return Outline{{-w + cut, -2.45f}, {w - cut, -2.45f}, {w, -2.45f + cut}, {w, 2.45f - cut},
                   {w - cut, 2.45f},   {-w + cut, 2.45f}, {-w, 2.45f - cut}, {-w, -2.45f + cut}};
  };
  AddSolid(scene, body(0.95f, 0.3f), -0.25f, body(0.9f, 0.3f), 0.55f);
  AddSolid(scene, Rectangle(-0.88f, -1.55f, 0.88f, 0.85f), 0.55f, Rectangle(-0.68f, -1.25f, 0.68f, 0.35f), 1.1f);
  for (const float side : {-1.0f, 1.0f}) {
    for (const float axle : {-1.5f, 1.5f}) {
      AddBox(scene, {side > 0 ? 0.78f : -1.0f, axle - 0.35f, -0.5f}, {side > 0 ? 1.0f : -0.78f, axle + 0.35f, 0.15f});
    }
    AddBox(scene, {side > 0 ? 0.88f : -1.08f, 0.75f, 0.6f}, {side > 0 ? 1.08f : -0.88f, 0.9f, 0.75f});
  }
}

}  // namespace

const NodePlace* Scene::Find(const std::string& node) const {
  for (const NodePlace& place : nodes) {
    if (place.name == node) return &place;
  }
  return nullptr;
}

Scene SceneOf(const ModelDescription& model) {
  Scene scene;
  AddStandardBody(scene);
  for (const std::string& node : TimelineRows(model)) scene.nodes.push_back({node, PositionOf(model, node)});
  return scene;
}

Scene SceneOf(const modelfile::Model& model) {
  Scene scene;
  const std::vector<modelfile::Placement> placed = modelfile::Placements(model);
  constexpr auto kDropped = std::numeric_limits<std::uint32_t>::max();
  for (const modelfile::Atomic& atomic : model.atomics) {
    if (atomic.frame >= model.frames.size() || atomic.geometry >= model.geometries.size()) continue;
    const modelfile::Geometry& geometry = model.geometries[atomic.geometry];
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
  for (const std::string& name : LightNodeNames()) {
    for (std::size_t f = 0; f < model.frames.size(); ++f) {
      if (model.frames[f].name != name) continue;
      const Vec3 at = placed[f].Apply({0, 0, 0});
      scene.nodes.push_back({name, Finite(at) ? at : Vec3{}});
      break;
    }
  }
  return scene;
}

}  // namespace preview
