#pragma once
// What the readers hand back: only the parts of a model file and a texture
// dictionary that decide which light nodes the plugin finds and what switches.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace modelfile {

struct Frame {
  std::string name;          // empty when the frame carries no name
  std::int32_t parent = -1;  // index into Model::frames, -1 for a root
};

struct Material {
  std::string texture;  // empty when the material is untextured
  std::string mask;
};

struct Geometry {
  // One entry per slot of the material list, repeats already resolved.
  std::vector<Material> materials;
};

// Attaches a geometry to a frame; both indices are checked against the model.
struct Atomic {
  std::uint32_t frame = 0;
  std::uint32_t geometry = 0;
};

struct Model {
  std::vector<Frame> frames;
  std::vector<Geometry> geometries;
  std::vector<Atomic> atomics;
};

struct Dictionary {
  std::vector<std::string> textures;  // in file order
};

// Names the file, the byte offset and the chunk path, ready to show a user.
struct ReadError {
  std::string message;
};

using ModelResult = std::variant<Model, ReadError>;
using DictionaryResult = std::variant<Dictionary, ReadError>;

bool operator==(const Frame& a, const Frame& b);
bool operator==(const Material& a, const Material& b);
bool operator==(const Geometry& a, const Geometry& b);
bool operator==(const Atomic& a, const Atomic& b);
bool operator==(const Model& a, const Model& b);
bool operator==(const Dictionary& a, const Dictionary& b);

}  // namespace modelfile
