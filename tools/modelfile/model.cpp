#include "modelfile/model.hpp"

namespace modelfile {

bool operator==(const Frame& a, const Frame& b) { return a.name == b.name && a.parent == b.parent; }
bool operator==(const Material& a, const Material& b) {
  return a.texture == b.texture && a.mask == b.mask;
}
bool operator==(const Geometry& a, const Geometry& b) { return a.materials == b.materials; }
bool operator==(const Atomic& a, const Atomic& b) {
  return a.frame == b.frame && a.geometry == b.geometry;
}
bool operator==(const Model& a, const Model& b) {
  return a.frames == b.frames && a.geometries == b.geometries && a.atomics == b.atomics;
}
bool operator==(const Dictionary& a, const Dictionary& b) { return a.textures == b.textures; }

}  // namespace modelfile
