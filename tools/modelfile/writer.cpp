/*
 * Builds a tree of chunks from a model or a list of texture names, then flattens it to bytes.
 * ModelChunk, DictionaryChunk and PcDictionaryChunk make trees a caller may still change;
 * Serialize writes whatever the tree holds by then, and WriteModel and WriteDictionary do both
 * steps at once. Append, BodySize and FindMarked each walk the same layout, header, data, then
 * children in order, so a change to one must be made in all three.
 */
#include "modelfile/writer.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "modelfile/chunks.hpp"
#include "modelfile/raster.hpp"
#include "text/bytes.hpp"

namespace modelfile::writer {

namespace {

using namespace chunk;

// Library 3.6.0.3, as the game's own files carry: from 3.4 on a geometry
// stores no surface lighting, which the reader takes from this stamp.
constexpr std::uint32_t kStamp = 0x1803FFFF;

// Counts the bytes really written after the chunk's header. A misstated `size` in a child is
// ignored, so its parents still declare their true length. With 4 bytes of data and one child
// holding 8, the result is 4 + 12 + 8 = 24, the 12 being the header's three 32-bit fields.
std::size_t BodySize(const Chunk& c) {
  std::size_t size = c.data.size();
  for (const Chunk& child : c.children) size += (child.headerless ? 0 : kHeaderSize) + BodySize(child);
  return size;
}

// Only the header's size field can lie: data and children are written in full whatever `size`
// says. Children of a headerless chunk still follow its data.
void Append(const Chunk& c, std::string& out) {
  if (!c.headerless) {
    PutU32(out, c.type);
    PutU32(out, c.size ? *c.size : static_cast<std::uint32_t>(BodySize(c)));
    PutU32(out, kStamp);
  }
  out += c.data;
  for (const Chunk& child : c.children) Append(child, out);
}

// `at` is where `c` itself starts, so the root is given 0. After 12 bytes of header and 4 of data,
// a first child with an 8-byte body starts at 16 and the second at 16 + 12 + 8 = 36. `found` is
// left alone when nothing is marked.
bool FindMarked(const Chunk& c, std::size_t at, std::size_t& found) {
  if (c.marked) {
    found = at;
    return true;
  }
  at += (c.headerless ? 0 : kHeaderSize) + c.data.size();
  for (const Chunk& child : c.children) {
    if (FindMarked(child, at, found)) return true;
    at += (child.headerless ? 0 : kHeaderSize) + BodySize(child);
  }
  return false;
}

Chunk Leaf(std::uint32_t type, std::string data = {}) {
  Chunk c;
  c.type = type;
  c.data = std::move(data);
  return c;
}

// The Struct is put first, ahead of `more`; PcDictionaryChunk counts on finding it at the front
// when it patches the texture count.
Chunk Container(std::uint32_t type, std::string structData, std::vector<Chunk> more = {}) {
  Chunk c;
  c.type = type;
  c.children.push_back(Leaf(kStruct, std::move(structData)));
  for (Chunk& m : more) c.children.push_back(std::move(m));
  return c;
}

// NUL-terminated, padded to a multiple of four as the files do.
Chunk StringChunk(const std::string& text) { return Leaf(kString, StringBody(text)); }

// The texture flag in the Struct and the Texture child both depend on the texture name alone, so
// they agree. A mask without a texture is not written; a texture without a mask still gets an
// empty mask string, which keeps the two strings in their places.
Chunk MaterialChunk(const Material& m) {
  std::string s;
  PutU32(s, 0);  // flags
  for (const std::uint8_t channel : {m.colour.r, m.colour.g, m.colour.b, m.colour.a}) s += static_cast<char>(channel);
  PutU32(s, 0);  // unused
  PutU32(s, m.texture.empty() ? 0 : 1);
  for (const float property : {m.ambient, m.specular, m.diffuse}) PutF32(s, property);
  std::vector<Chunk> more;
  if (!m.texture.empty()) {
    std::string t;
    PutU32(t, 0);  // filter flags
    more.push_back(Container(kTexture, t, {StringChunk(m.texture), StringChunk(m.mask), Leaf(kExtension)}));
  }
  more.push_back(Leaf(kExtension));
  return Container(kMaterial, s, std::move(more));
}

// One morph target. Its format flags say what it holds beside the positions.
std::string MeshStruct(const Geometry& g) {
  std::string s;
  if (g.vertices.empty()) return s;
  const auto sets = static_cast<std::uint32_t>(g.texCoords.size());
  std::uint32_t flags = 0x02;  // positions
  if (!g.prelit.empty()) flags |= 0x08;
  if (!g.normals.empty()) flags |= 0x10;
  if (sets == 1) flags |= 0x04;
  if (sets >= 2) flags |= 0x80;
  // The number of texture coordinate sets also goes into bits 16 to 23. Positions, prelit colours,
  // normals and two sets give 0x02 + 0x08 + 0x10 + 0x80, and with the count 0x2009A.
  flags |= (sets & 0xFF) << 16;
  PutU32(s, flags);
  PutU32(s, static_cast<std::uint32_t>(g.triangles.size()));
  PutU32(s, static_cast<std::uint32_t>(g.vertices.size()));
  PutU32(s, 1);
  // No count is stored for the colours, coordinates or normals: each array given must have one
  // entry per vertex, or all that follows it shifts.
  for (const Rgba& c : g.prelit) {
    for (const std::uint8_t channel : {c.r, c.g, c.b, c.a}) s += static_cast<char>(channel);
  }
  for (const std::vector<TexCoord>& set : g.texCoords) {
    for (const TexCoord& uv : set) {
      PutF32(s, uv.u);
      PutF32(s, uv.v);
    }
  }
  for (std::size_t t = 0; t < g.triangles.size(); ++t) {
    const auto& v = g.triangles[t];
    // The file's order is second corner, first corner, material, third corner: triangle 5, 6, 7 of
    // material 2 is written 6, 5, 2, 7. A triangle with no entry in triangleMaterials takes
    // material 0.
    PutU16(s, v[1]);
    PutU16(s, v[0]);
    PutU16(s, t < g.triangleMaterials.size() ? g.triangleMaterials[t] : 0);
    PutU16(s, v[2]);
  }
  for (int i = 0; i < 4; ++i) PutF32(s, 0.0f);  // bounding sphere
  PutU32(s, 1);                                 // has vertices
  PutU32(s, g.normals.empty() ? 0 : 1);
  for (const Vec3& v : g.vertices) {
    PutF32(s, v.x);
    PutF32(s, v.y);
    PutF32(s, v.z);
  }
  for (const Vec3& n : g.normals) {
    PutF32(s, n.x);
    PutF32(s, n.y);
    PutF32(s, n.z);
  }
  return s;
}

// The drawn triangles as bin mesh parts: a part for each run of one
// material. As a strip, each triangle starts at an even index (so it keeps
// its winding), joined to the one before by degenerate triangles.
std::vector<BinMeshPart> BinMeshParts(const Geometry& g) {
  std::vector<BinMeshPart> parts;
  for (const DrawnTriangle& t : g.drawn) {
    // Only neighbours are merged, which keeps the drawing order: materials 0, 0, 1, 0 give three
    // parts, the last again of material 0.
    if (parts.empty() || parts.back().material != t.material) parts.push_back({t.material, {}});
    std::vector<std::uint32_t>& indices = parts.back().indices;
    // Repeating the last index and the next first one makes triangles without area between the
    // two. After 0, 1, 2 the triangle 3, 4, 5 is joined as 2, 3, 3 and its own corners land at
    // indices 6 to 8; the extra 3 is what brings the start from 5 to an even 6.
    if (g.binMeshStrips && !indices.empty()) {
      indices.push_back(indices.back());
      indices.push_back(t.vertices[0]);
      if (indices.size() % 2 != 0) indices.push_back(t.vertices[0]);
    }
    indices.insert(indices.end(), t.vertices.begin(), t.vertices.end());
  }
  return parts;
}

Chunk GeometryChunk(const Geometry& g) {
  std::vector<std::int32_t> slots = g.slots;
  if (slots.empty()) slots.assign(g.materials.size(), -1);
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(slots.size()));
  for (std::int32_t slot : slots) PutU32(s, static_cast<std::uint32_t>(slot));
  std::vector<Chunk> materials;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // `i` counts slots and materials alike, so a slot that is not -1 skips the material at its
    // place: slots -1, 0, -1 with three materials write the first and the third.
    if (slots[i] == -1 && i < g.materials.size()) materials.push_back(MaterialChunk(g.materials[i]));
  }
  Chunk extension = Leaf(kExtension);
  if (g.hasBinMesh) extension.children.push_back(BinMeshChunk(g.binMeshStrips, BinMeshParts(g)));
  return Container(kGeometry, MeshStruct(g), {Container(kMaterialList, s, std::move(materials)), extension});
}

Chunk FrameListChunk(const std::vector<Frame>& frames) {
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(frames.size()));
  std::vector<Chunk> extensions;
  for (const Frame& f : frames) {
    for (float v : f.rotation) PutF32(s, v);
    PutF32(s, f.position.x);
    PutF32(s, f.position.y);
    PutF32(s, f.position.z);
    PutU32(s, static_cast<std::uint32_t>(f.parent));
    PutU32(s, 0);  // flags
    Chunk extension = Leaf(kExtension);
    // The name is stored bare, without the terminator and padding StringChunk adds. A frame
    // without a name still gets its empty Extension, because the nth Extension belongs to the nth
    // frame.
    if (!f.name.empty()) extension.children.push_back(Leaf(kNodeName, f.name));
    extensions.push_back(std::move(extension));
  }
  return Container(kFrameList, s, std::move(extensions));
}

}  // namespace

Chunk& Chunk::Child(std::uint32_t childType, std::size_t nth) {
  for (Chunk& c : children) {
    // The test order matters: `nth` is lowered only for a chunk that matches, so nth = 1 passes
    // over one match and returns the second. The reference points into `children` and does not
    // outlive an insertion there.
    if (c.type == childType && !c.headerless && nth-- == 0) return c;
  }
  throw std::out_of_range("writer::Chunk::Child: no such child");
}

// A run of the tests with KESTRUNE_MODEL_CORPUS set to a folder leaves there
// every file they write, damaged ones included: the model reader's fuzzer
// starts from them (scripts/fuzz), so its seeds follow the tests. Files are
// named by their content, so that a fixture written twice is kept once.
namespace {
void KeepForFuzzing(const Chunk& root, const std::string& bytes) {
  const char* folder = std::getenv("KESTRUNE_MODEL_CORPUS");
  if (folder == nullptr || *folder == '\0') return;
  std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
  // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed, and
  // change the upper bits of the hash.
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.%s", static_cast<unsigned long long>(hash),
                root.type == kTextureDictionary ? "txd" : "dff");
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << bytes;
}
}  // namespace

std::string Serialize(const Chunk& root) {
  std::string out;
  Append(root, out);
  KeepForFuzzing(root, out);
  return out;
}

std::size_t MarkedOffset(const Chunk& root) {
  std::size_t found = 0;
  // Offset 0 is a real answer, a marked root, so a tree with no mark has to throw.
  if (!FindMarked(root, 0, found)) throw std::out_of_range("writer::MarkedOffset: nothing is marked");
  return found;
}

void PutU16(std::string& out, std::uint16_t value) { binary::PutU16(out, value); }
void PutU32(std::string& out, std::uint32_t value) { binary::PutU32(out, value); }
void PutF32(std::string& out, float value) { binary::PutF32(out, value); }

void SetU32(std::string& data, std::size_t at, std::uint32_t value) {
  // Testing `at` first keeps the subtraction from wrapping below zero. In 10 bytes of data, offset
  // 6 is the last one accepted.
  if (at > data.size() || data.size() - at < 4) throw std::out_of_range("writer::SetU32: past the data");
  binary::SetU32(data, at, value);
}

// The children's order is fixed: Struct, frame list, geometry list, one Atomic per atomic,
// Extension. An atomic's frame and geometry indices are written as given, with no check against
// the lists, so a model that points past them can be written too.
Chunk ModelChunk(const Model& model) {
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(model.atomics.size()));
  PutU32(s, 0);  // lights
  PutU32(s, 0);  // cameras
  Chunk clump = Container(kClump, s);
  clump.children.push_back(FrameListChunk(model.frames));

  std::string g;
  PutU32(g, static_cast<std::uint32_t>(model.geometries.size()));
  std::vector<Chunk> geometries;
  for (const Geometry& geometry : model.geometries) geometries.push_back(GeometryChunk(geometry));
  clump.children.push_back(Container(kGeometryList, g, std::move(geometries)));

  for (const Atomic& a : model.atomics) {
    std::string as;
    PutU32(as, a.frame);
    PutU32(as, a.geometry);
    PutU32(as, 5);  // flags
    PutU32(as, 0);  // unused
    clump.children.push_back(Container(kAtomic, as, {Leaf(kExtension)}));
  }
  clump.children.push_back(Leaf(kExtension));
  return clump;
}

Chunk DictionaryChunk(const std::vector<std::string>& textures) {
  std::string s;
  PutU16(s, static_cast<std::uint16_t>(textures.size()));
  PutU16(s, 0);  // device
  Chunk dictionary = Container(kTextureDictionary, s);
  for (const std::string& name : textures) {
    std::string n;
    PutU32(n, 0);  // platform
    PutU32(n, 0);  // filter flags
    // Cut first, then filled with zeros, so the field has its full width for any name. A name that
    // fills it has no NUL after it.
    std::string padded = name.substr(0, kNativeNameBytes);
    padded.resize(kNativeNameBytes, '\0');
    n += padded;
    n += std::string(kNativeNameBytes, '\0');  // mask name
    dictionary.children.push_back(Container(kTextureNative, n, {Leaf(kExtension)}));
  }
  dictionary.children.push_back(Leaf(kExtension));
  return dictionary;
}

Chunk PcDictionaryChunk(const std::vector<std::string>& textures, std::uint32_t platform) {
  Chunk dictionary = DictionaryChunk({});
  // This one 32-bit write covers both 16-bit fields of the Struct: 3 textures become the bytes 3,
  // 0, 0, 0, a count of 3 and device 0. That holds for counts below 65536.
  SetU32(dictionary.children.front().data, 0, static_cast<std::uint32_t>(textures.size()));
  for (const std::string& name : textures) {
    const Image image{2, 2, std::vector<std::uint8_t>(16, 0x40)};
    // Four pixels of four bytes make the 16 bytes of the image. If the writer returns an error
    // instead of bytes, std::get throws.
    BytesResult body = WriteNativeTexture(raster::kD3D9, name, "", 2, 0x11, image);
    std::string& structBody = std::get<std::string>(body);
    SetU32(structBody, 0, platform);  // a console's id too, for dictionaries a mend leaves alone
    Chunk native;
    // The finished bytes go out as they are, with no second header. Child passes over headerless
    // chunks, so it does not find these textures.
    native.headerless = true;
    native.data = std::get<std::string>(NativeTextureChunk(structBody, 0x1803FFFF));
    // Inserting before the last child keeps the Extension at the end and the textures in the order
    // given.
    dictionary.children.insert(dictionary.children.end() - 1, native);
  }
  return dictionary;
}

Chunk BinMeshChunk(bool strips, const std::vector<BinMeshPart>& parts) {
  std::string s;
  std::uint32_t total = 0;
  // The total stands ahead of the parts, so it is summed first: parts of 3 and 9 indices declare 2
  // parts and 12 indices.
  for (const BinMeshPart& part : parts) total += static_cast<std::uint32_t>(part.indices.size());
  PutU32(s, strips ? 1 : 0);
  PutU32(s, static_cast<std::uint32_t>(parts.size()));
  PutU32(s, total);
  for (const BinMeshPart& part : parts) {
    PutU32(s, static_cast<std::uint32_t>(part.indices.size()));
    PutU32(s, part.material);
    for (const std::uint32_t index : part.indices) PutU32(s, index);
  }
  return Leaf(kBinMesh, std::move(s));
}

std::string WriteModel(const Model& model) { return Serialize(ModelChunk(model)); }

std::string WriteDictionary(const std::vector<std::string>& textures) {
  return Serialize(DictionaryChunk(textures));
}

}  // namespace modelfile::writer
