#include "modelfile/model.hpp"

namespace modelfile {

bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool operator==(const Frame& a, const Frame& b) {
  return a.name == b.name && a.parent == b.parent && a.rotation == b.rotation && a.position == b.position;
}
bool operator==(const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool operator==(const TexCoord& a, const TexCoord& b) { return a.u == b.u && a.v == b.v; }
bool operator==(const DrawnTriangle& a, const DrawnTriangle& b) {
  return a.vertices == b.vertices && a.material == b.material;
}
bool operator==(const Material& a, const Material& b) {
  return a.texture == b.texture && a.mask == b.mask && a.colour == b.colour && a.ambient == b.ambient &&
         a.specular == b.specular && a.diffuse == b.diffuse;
}

namespace {
// Empty slots stand for one Material chunk per material, so they equal all -1.
bool SameSlots(const Geometry& a, const Geometry& b) {
  if (a.slots.empty() || b.slots.empty()) {
    const Geometry& given = a.slots.empty() ? b : a;
    for (const std::int32_t slot : given.slots) {
      if (slot != -1) return false;
    }
    return given.slots.empty() || given.slots.size() == given.materials.size();
  }
  return a.slots == b.slots;
}
}  // namespace

bool operator==(const Geometry& a, const Geometry& b) {
  return a.materials == b.materials && SameSlots(a, b) && a.vertices == b.vertices && a.triangles == b.triangles;
}
bool operator==(const Atomic& a, const Atomic& b) {
  return a.frame == b.frame && a.geometry == b.geometry;
}
bool operator==(const Model& a, const Model& b) {
  return a.frames == b.frames && a.geometries == b.geometries && a.atomics == b.atomics;
}
bool operator==(const Dictionary& a, const Dictionary& b) { return a.textures == b.textures; }

Vec3 Placement::Apply(const Vec3& p) const {
  const std::array<float, 9>& r = rotation;
  return {p.x * r[0] + p.y * r[3] + p.z * r[6] + position.x, p.x * r[1] + p.y * r[4] + p.z * r[7] + position.y,
          p.x * r[2] + p.y * r[5] + p.z * r[8] + position.z};
}

namespace {

Placement Local(const Frame& frame) { return Placement{frame.rotation, frame.position}; }

// `outer` after `inner`: a point in the inner frame taken into the outer one.
Placement Compose(const Placement& outer, const Placement& inner) {
  Placement result;
  const Vec3 origin{0, 0, 0};
  const Placement turn{outer.rotation, origin};
  for (int axis = 0; axis < 3; ++axis) {
    const Vec3 v = turn.Apply({inner.rotation[3 * axis], inner.rotation[3 * axis + 1], inner.rotation[3 * axis + 2]});
    result.rotation[3 * axis] = v.x;
    result.rotation[3 * axis + 1] = v.y;
    result.rotation[3 * axis + 2] = v.z;
  }
  result.position = outer.Apply(inner.position);
  return result;
}

}  // namespace

std::vector<Placement> Placements(const Model& model) {
  const std::size_t count = model.frames.size();
  std::vector<Placement> placed(count);
  enum class State : unsigned char { Open, OnChain, Done };
  std::vector<State> state(count, State::Open);
  std::vector<std::size_t> chain;
  for (std::size_t start = 0; start < count; ++start) {
    // Walk up to a placed frame or a root, then place the chain top down.
    chain.clear();
    std::size_t f = start;
    bool haveBase = false;
    while (state[f] == State::Open) {
      state[f] = State::OnChain;
      chain.push_back(f);
      const std::int32_t parent = model.frames[f].parent;
      if (parent < 0 || static_cast<std::size_t>(parent) >= count) break;
      f = static_cast<std::size_t>(parent);
      if (state[f] == State::Done) {
        haveBase = true;
        break;
      }
      if (state[f] == State::OnChain) break;  // a loop: the frame that repeats counts as a root
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
      const std::size_t frame = chain[i];
      const bool top = i + 1 == chain.size();
      if (top && !haveBase) {
        placed[frame] = Local(model.frames[frame]);
      } else {
        placed[frame] = Compose(placed[top ? f : chain[i + 1]], Local(model.frames[frame]));
      }
      state[frame] = State::Done;
    }
  }
  return placed;
}

}  // namespace modelfile
