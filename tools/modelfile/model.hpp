#pragma once
// What the readers hand back and the model writer takes: the parts of a model
// file and a texture dictionary that decide which light nodes the plugin finds
// and what switches, and where the nodes and the body sit, for pictures of the
// vehicle. Coordinates are the model's own: x right, y forward, z up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace modelfile {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// A chunk of an Extension the reader does not turn into fields (another
// plugin's data, a bin mesh it could not use), kept whole as the file has
// it, header included, so that a writer gives it back. Not compared.
struct KeptChunk {
  std::size_t at = 0;  // where it stood in the file read
  std::string bytes;
};

struct Frame {
  std::string name;          // empty when the frame carries no name
  std::int32_t parent = -1;  // index into Model::frames, -1 for a root
  // Relative to the parent: the position, and the right, up and at axes.
  Vec3 position{};
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<KeptChunk> extensions{};  // its Extension's chunks but the Node Name
};

// A colour as the file stores it, one byte a channel.
struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct Material {
  std::string texture;  // empty when the material is untextured
  std::string mask;
  Rgba colour{};
  // The surface properties the game lights it with (specular is unused).
  float ambient = 1, specular = 1, diffuse = 1;
  // Its own Extension's chunks and its Texture's, on the slot that holds the
  // Material chunk; a slot that repeats it has none.
  std::vector<KeptChunk> extensions{};
  std::vector<KeptChunk> textureExtensions{};
};

struct TexCoord {
  float u = 0, v = 0;
};

// A triangle as the game draws it, with the material slot it is drawn in.
struct DrawnTriangle {
  std::array<std::uint16_t, 3> vertices{};
  std::uint32_t material = 0;  // index into Geometry::materials
};

struct Geometry {
  // One entry per slot of the material list, repeats already resolved.
  std::vector<Material> materials;
  // The material list's entries as the file has them: -1 where a Material
  // chunk stands, k where the slot repeats slot k (an earlier one). Empty
  // means a Material chunk for every entry of `materials`, the same as all -1.
  // The writer takes the Material of a -1 slot from `materials`; a repeat's
  // entry there should equal the slot it repeats.
  std::vector<std::int32_t> slots{};
  // The first morph target's vertices in the geometry's frame, and the
  // triangles as vertex indices; both empty when the file stores no mesh.
  std::vector<Vec3> vertices{};
  std::vector<std::array<std::uint16_t, 3>> triangles{};
  // Each triangle's material slot, parallel to `triangles`, as the file has
  // it (a damaged file may name a slot past the list). Empty means all 0.
  std::vector<std::uint16_t> triangleMaterials{};
  // Per vertex, where the file stores them: the texture-coordinate sets (the
  // first is drawn), the prelit colours, the first morph target's normals.
  std::vector<std::vector<TexCoord>> texCoords{};
  std::vector<Rgba> prelit{};
  std::vector<Vec3> normals{};
  // What the game draws: from the bin mesh (strips turned into triangles,
  // degenerate ones dropped) where the file has one, else `triangles`
  // (ListTriangles). Every triangle's vertices and material are in range:
  // one that is not is left out. Values are as stored: a damaged file's
  // positions or texture coordinates may be no finite numbers.
  // Empty on a model given to the writer stands for ListTriangles.
  bool hasBinMesh = false;
  bool binMeshStrips = false;
  std::vector<DrawnTriangle> drawn{};
  // Why a bin mesh the file has is not drawn (it does not read whole); then
  // `drawn` comes from the triangle list. Not written, not compared.
  std::string binMeshFault{};
  // Its Extension's chunks but a bin mesh read into `drawn`.
  std::vector<KeptChunk> extensions{};
};

// The triangle list as drawn: each triangle with its material, those whose
// material or vertices lie past the geometry's left out.
std::vector<DrawnTriangle> ListTriangles(const Geometry& geometry);

// How many of the bin mesh's triangles the triangle list also holds (the same
// three vertices, in any order) in another material; 0 without a bin mesh.
std::size_t BinMeshMismatches(const Geometry& geometry);

// Attaches a geometry to a frame; both indices are checked against the model.
struct Atomic {
  std::uint32_t frame = 0;
  std::uint32_t geometry = 0;
  // As the Struct has them where it holds them: by default collision test
  // and render, as the game's cars have. Not compared.
  std::uint32_t flags = 5;
  std::vector<KeptChunk> extensions{};
};

// Damage the reader reads past rather than refuse the file for: a chunk in
// an Extension whose size runs past the Extension, read as far as the
// Extension goes (a chunk the reader knows is then not read for it), or
// bytes at an Extension's end too few to be a chunk, skipped. The same holds
// for the children of an Atomic, a Texture Native and a Material that the
// reader does not need. What the reader needs (a frame's Extension up to its
// Node Name, a Material up to its Texture, every other container) is refused
// instead when it does not fit.
struct Damage {
  enum class Kind { kRunsPast, kStrayBytes };
  Kind kind = Kind::kRunsPast;
  std::size_t at = 0;       // the chunk's header, or the first stray byte
  std::uint32_t type = 0;   // the chunk's type (kRunsPast)
  std::uint64_t bytes = 0;  // how far it runs past, or how many bytes are stray
  bool read = true;         // false: a chunk the reader knows and did not read
  bool inExtension = true;  // in the owner's Extension; else a child of the owner itself
  // The object whose Extension holds it, or whose child it is.
  enum class Owner { kClump, kFrame, kGeometry, kMaterial, kTexture, kAtomic, kDictionary, kTextureNative };
  Owner owner = Owner::kClump;
  std::uint32_t index = 0;     // the frame's, geometry's, material's slot, atomic's or texture's
  std::uint32_t geometry = 0;  // a material's (or its texture's) geometry
};

struct Model {
  std::vector<Frame> frames;
  std::vector<Geometry> geometries;
  std::vector<Atomic> atomics;
  std::vector<KeptChunk> extensions{};  // the Clump's Extension's chunks
  std::vector<Damage> damage{};         // in file order; not compared
};

// A line for each geometry whose bin mesh and triangle list disagree on
// materials, or whose bin mesh does not read; the geometry named by its index
// and the frame of the first atomic that draws it.
std::vector<std::string> MeshNotes(const Model& model);

struct Dictionary {
  std::vector<std::string> textures;  // in file order
  std::vector<Damage> damage{};       // in file order; not compared
};

// Names the file, the byte offset and the chunk path, ready to show a user.
struct ReadError {
  std::string message;
};

using ModelResult = std::variant<Model, ReadError>;
using DictionaryResult = std::variant<Dictionary, ReadError>;

bool operator==(const Vec3& a, const Vec3& b);
bool operator==(const Rgba& a, const Rgba& b);
bool operator==(const TexCoord& a, const TexCoord& b);
bool operator==(const DrawnTriangle& a, const DrawnTriangle& b);
bool operator==(const Frame& a, const Frame& b);
bool operator==(const Material& a, const Material& b);
bool operator==(const Geometry& a, const Geometry& b);  // empty slots equal all -1
bool operator==(const Atomic& a, const Atomic& b);
bool operator==(const Model& a, const Model& b);
bool operator==(const Dictionary& a, const Dictionary& b);

// Where each frame's origin lies in the model, its position composed through
// its parents; and the matrices that take a frame's points into the model.
// A parent chain that loops (only a damaged file has one) is cut where it
// repeats.
struct Placement {
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  Vec3 position{};
  Vec3 Apply(const Vec3& point) const;
};
std::vector<Placement> Placements(const Model& model);

}  // namespace modelfile
