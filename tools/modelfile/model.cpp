/*
 * Compares models by what they mean rather than how they were stored, lists the triangles a
 * geometry draws, and composes frames into model space. Comparing two models runs down through
 * frames, geometries and atomics, with empty shorthand fields brought to the same footing on the
 * way. MeshNotes words what BinMeshMismatches counts, and Placements builds on Compose and
 * Placement::Apply. Nothing here keeps state between calls, and indices taken from a model are
 * range-checked before they index anything.
 */
#include "modelfile/model.hpp"

#include <algorithm>
#include <map>

#include "text/text.hpp"

namespace modelfile {

// Floats compare exactly, with no tolerance: 0 equals -0, and a model holding a NaN does not even
// equal itself.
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
  // With one side empty, the other must be all -1 and as long as its own materials: {-1, -1} over
  // two materials equals empty, {-1, 0} does not. With both empty, `given` is empty too and the
  // answer is true.
  if (a.slots.empty() || b.slots.empty()) {
    const Geometry& given = a.slots.empty() ? b : a;
    for (const std::int32_t slot : given.slots) {
      if (slot != -1) return false;
    }
    return given.slots.empty() || given.slots.size() == given.materials.size();
  }
  return a.slots == b.slots;
}

// Empty triangle materials stand for all 0.
bool SameTriangleMaterials(const Geometry& a, const Geometry& b) {
  const auto zeros = [](const Geometry& g) {
    return std::all_of(g.triangleMaterials.begin(), g.triangleMaterials.end(), [](std::uint16_t m) { return m == 0; });
  };
  // The length is not compared here: {0, 0, 0} equals empty and {0, 1} does not. Two filled lists,
  // or two empty ones, fall through to the plain comparison.
  if (a.triangleMaterials.empty() && !b.triangleMaterials.empty()) return zeros(b);
  if (b.triangleMaterials.empty() && !a.triangleMaterials.empty()) return zeros(a);
  return a.triangleMaterials == b.triangleMaterials;
}

// Empty drawn triangles stand for the triangle list's, where there is no bin mesh.
std::vector<DrawnTriangle> Drawn(const Geometry& g) {
  // A geometry with a bin mesh and nothing drawn keeps its empty list: it draws nothing, which
  // differs from leaving the list to be derived.
  return g.drawn.empty() && !g.hasBinMesh ? ListTriangles(g) : g.drawn;
}
}  // namespace

bool operator==(const Geometry& a, const Geometry& b) {
  // Drawn may build a whole triangle list for each side, so it stands last, reached when
  // everything cheaper has matched.
  return a.materials == b.materials && SameSlots(a, b) && a.vertices == b.vertices && a.triangles == b.triangles &&
         SameTriangleMaterials(a, b) && a.texCoords == b.texCoords && a.prelit == b.prelit && a.normals == b.normals &&
         a.hasBinMesh == b.hasBinMesh && a.binMeshStrips == b.binMeshStrips && Drawn(a) == Drawn(b);
}

std::vector<DrawnTriangle> ListTriangles(const Geometry& g) {
  std::vector<DrawnTriangle> drawn;
  drawn.reserve(g.triangles.size());
  for (std::size_t t = 0; t < g.triangles.size(); ++t) {
    // A triangle past the end of the material list gets slot 0, which also covers an empty list.
    const std::uint32_t material = t < g.triangleMaterials.size() ? g.triangleMaterials[t] : 0;
    const auto& v = g.triangles[t];
    // With no materials at all even slot 0 is out of range, so such a geometry draws nothing.
    if (material >= g.materials.size()) continue;
    if (v[0] >= g.vertices.size() || v[1] >= g.vertices.size() || v[2] >= g.vertices.size()) continue;
    drawn.push_back({v, material});
  }
  return drawn;
}

std::size_t BinMeshMismatches(const Geometry& g) {
  if (!g.hasBinMesh) return 0;
  // Sorting makes winding and starting corner irrelevant: (5, 2, 9) and (9, 5, 2) both become (2,
  // 5, 9).
  const auto key = [](std::array<std::uint16_t, 3> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // The same three vertices may be listed more than once, say once for each side of a surface, so
  // a key holds several materials and a drawn triangle agrees if it matches one of them.
  std::map<std::array<std::uint16_t, 3>, std::vector<std::uint32_t>> listed;
  for (std::size_t t = 0; t < g.triangles.size(); ++t) {
    listed[key(g.triangles[t])].push_back(t < g.triangleMaterials.size() ? g.triangleMaterials[t] : 0);
  }
  std::size_t mismatches = 0;
  for (const DrawnTriangle& triangle : g.drawn) {
    const auto found = listed.find(key(triangle.vertices));
    // A triangle the list lacks altogether is no disagreement over materials and is not counted.
    if (found == listed.end()) continue;
    const std::vector<std::uint32_t>& materials = found->second;
    if (std::find(materials.begin(), materials.end(), triangle.material) == materials.end()) ++mismatches;
  }
  return mismatches;
}


bool operator==(const Atomic& a, const Atomic& b) {
  return a.frame == b.frame && a.geometry == b.geometry;
}
bool operator==(const Model& a, const Model& b) {
  return a.frames == b.frames && a.geometries == b.geometries && a.atomics == b.atomics;
}
bool operator==(const Dictionary& a, const Dictionary& b) { return a.textures == b.textures; }

std::vector<std::string> MeshNotes(const Model& model) {
  std::vector<std::string> lines;
  for (std::size_t g = 0; g < model.geometries.size(); ++g) {
    const Geometry& geometry = model.geometries[g];
    const std::size_t mismatches = BinMeshMismatches(geometry);
    if (mismatches == 0 && geometry.binMeshFault.empty()) continue;
    std::string name = "geometry " + std::to_string(g);
    for (const Atomic& atomic : model.atomics) {
      // An atomic with a frame past the model's is passed over and the search goes on; if none
      // fits, the line names the geometry by index alone.
      if (atomic.geometry != g || atomic.frame >= model.frames.size()) continue;
      name += " (frame " + text::Quote(model.frames[atomic.frame].name) + ")";
      break;
    }
    if (!geometry.binMeshFault.empty()) {
      lines.push_back(name + ": its bin mesh does not read (" + geometry.binMeshFault + "); drawn from the triangle list");
    } else {
      lines.push_back(name + ": the bin mesh draws " + std::to_string(mismatches) +
                      (mismatches == 1 ? " triangle" : " triangles") +
                      " in other materials than the triangle list gives them");
    }
  }
  return lines;
}

// The rotation holds three axes in a row, so the result is x times the first, y times the second
// and z times the third, plus the position. With {0,1,0, -1,0,0, 0,0,1} and no offset, (1, 0, 0)
// becomes (0, 1, 0).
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
  // Axes are directions, so they are turned without the outer offset; the inner position is a
  // point and goes through the full Apply below.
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

// Places each frame once, by a loop rather than recursion, so a long parent chain costs no stack.
// With parents {1, 2, -1}, the walk from 0 collects 0, 1, 2 and places 2, 1, 0; the later starts
// find their frames Done and leave the chain empty.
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
      // A parent index past the frames ends the walk just as -1 does.
      if (parent < 0 || static_cast<std::size_t>(parent) >= count) break;
      f = static_cast<std::size_t>(parent);
      // `f` now names the placed parent of the chain's last frame, and serves as its base below.
      if (state[f] == State::Done) {
        haveBase = true;
        break;
      }
      if (state[f] == State::OnChain) break;  // a loop: the frame that repeats counts as a root
    }
    // The chain was collected child first, so going backwards has each parent placed before its
    // child needs it.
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
