// The Geometry List and its Geometries: the mesh in the Struct (per vertex
// the prelit colours, texture coordinates, positions and normals, and the
// triangles with their materials), the Material List, and the Extension with
// the bin mesh the game draws.

#include <optional>
#include <string>
#include <vector>

#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {

using namespace chunk;

namespace {

// Library versions as the chunk headers encode them since 3.1; older files
// store the version itself, shifted.
std::uint32_t LibraryVersion(std::uint32_t stamp) {
  if ((stamp & 0xFFFF0000u) == 0) return stamp << 8;
  return (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
}

// The mesh: per vertex the prelit colours, texture coordinates, the first
// morph target's positions and normals, and the triangles with their
// materials. An empty Struct is a geometry without a mesh; a geometry in a
// platform's native form keeps its mesh elsewhere and is read as one too.
// Normals are read only where they lie whole inside the Struct: a file that
// stops short of them was read before normals were, and is still read.
void ReadMesh(Parser& parser, const Chunk& s, Geometry& geometry, GeometryPlaces& places) {
  places.mesh = s.Span();
  places.meshRead = s.body;
  if (s.end == s.body) return;
  Fields fields(parser, s);
  const std::uint32_t flags = fields.U32("format flags");
  const std::size_t trianglesAt = fields.Position();
  const std::uint32_t triangleCount = fields.U32("triangle count");
  const std::size_t verticesAt = fields.Position();
  const std::uint32_t vertexCount = fields.U32("vertex count");
  const std::uint32_t morphTargets = fields.U32("morph target count");
  places.flags = flags;
  places.morphTargets = morphTargets;
  places.meshRead = fields.Position();
  if (LibraryVersion(s.stamp) < 0x34000) fields.Take(12, "surface lighting");
  if (flags & kGeometryNative) return;
  // Each vertex takes at least its position, so the count is checked first.
  CheckCount(parser, vertexCount, 12, fields.Left(), verticesAt);
  std::uint32_t uvSets = (flags >> kGeometryTexCoordSetsShift) & 0xFF;
  if (uvSets == 0) uvSets = (flags & kGeometryTextured2) ? 2 : (flags & kGeometryTextured) ? 1 : 0;
  std::vector<Rgba> prelit;
  if (flags & kGeometryPrelit) {
    const std::string_view colours = fields.Take(std::size_t{4} * vertexCount, "vertex colours");
    prelit.resize(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
      const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(colours[4 * std::size_t{v} + i]); };
      prelit[v] = {byte(0), byte(1), byte(2), byte(3)};
    }
  }
  std::vector<std::vector<TexCoord>> texCoords(uvSets);
  for (std::vector<TexCoord>& set : texCoords) {
    const std::size_t at = fields.Position();
    fields.Take(std::size_t{8} * vertexCount, "texture coordinates");
    set.resize(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
      set[v] = {parser.F32At(at + 8 * std::size_t{v}), parser.F32At(at + 8 * std::size_t{v} + 4)};
    }
  }
  CheckCount(parser, triangleCount, 8, fields.Left(), trianglesAt);
  places.triangleCount = {trianglesAt, 4, {}};
  places.triangles = {fields.Position(), std::size_t{8} * triangleCount, {}};
  std::vector<std::array<std::uint16_t, 3>> triangles(triangleCount);
  std::vector<std::uint16_t> materials(triangleCount);
  for (std::uint32_t t = 0; t < triangleCount; ++t) {
    const std::size_t at = fields.Position();
    const std::uint16_t b = fields.U16("triangle");
    const std::uint16_t a = fields.U16("triangle");
    materials[t] = fields.U16("triangle material");
    const std::uint16_t c = fields.U16("triangle");
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
      parser.Fail(
          at, "triangle " + std::to_string(t) + " names a vertex beyond the count of " + std::to_string(vertexCount));
    }
    triangles[t] = {a, b, c};
  }
  places.meshRead = fields.Position();
  if (morphTargets == 0) return;
  fields.Take(16, "bounding sphere");
  const bool hasVertices = fields.U32("vertex flag") != 0;
  const bool hasNormals = fields.U32("normal flag") != 0;
  places.meshRead = fields.Position();
  if (!hasVertices) return;
  CheckCount(parser, vertexCount, 12, fields.Left(), verticesAt);
  geometry.vertices.resize(vertexCount);
  for (Vec3& vertex : geometry.vertices) vertex = fields.Point("vertices");
  geometry.triangles = std::move(triangles);
  geometry.triangleMaterials = std::move(materials);
  geometry.texCoords = std::move(texCoords);
  geometry.prelit = std::move(prelit);
  if (hasNormals && fields.Left() / 12 >= vertexCount) {
    geometry.normals.resize(vertexCount);
    for (Vec3& normal : geometry.normals) normal = fields.Point("normals");
  }
  places.meshRead = fields.Position();
}

// The Extension: its first bin mesh, where there is a mesh for it to draw,
// is read; every other chunk is kept.
void ReadGeometryExtension(Parser& parser, const Chunk& extension, std::uint32_t index, Geometry& geometry) {
  Damage owner;
  owner.owner = Damage::Owner::kGeometry;
  owner.index = index;
  bool seen = false;
  geometry.extensions = WalkExtension(parser, extension, owner, [&](const Chunk& c) {
    if (c.type != kBinMesh || seen || geometry.vertices.empty()) return Taken::kNotKnown;
    seen = true;
    geometry.binMeshFault = c.past > 0 ? "its size runs past the Extension" : ReadBinMesh(parser, c.body, c.end, geometry);
    return geometry.binMeshFault.empty() ? Taken::kRead : Taken::kUnread;
  });
}

Geometry ReadGeometry(Parser& parser, const Chunk& geometry, std::uint32_t index, const Chain& above) {
  Children children(parser, geometry.body, geometry.end);
  Geometry result;
  GeometryPlaces& places = parser.modelPlaces.geometries.emplace_back();
  places.chunk = geometry.Span();
  {
    const Chunk s = children.Struct();
    Scope scope(parser, s.label);
    ReadMesh(parser, s, result, places);
    const Chain chain = Into(Into(above, geometry), s);
    places.triangleCount.chunks = chain;
    places.triangles.chunks = chain;
  }
  bool listed = false;
  std::optional<Chunk> extension;
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type == kExtension && !extension) {
      extension = c;
      parser.modelPlaces.geometries.back().extension = c->Span();
    }
    if (c->type != kMaterialList) continue;
    Scope scope(parser, c->label);
    if (listed) parser.Fail(c->header, "a second Material List in one Geometry");
    ReadMaterialList(parser, *c, index, result, Into(above, geometry));
    listed = true;
  }
  if (!listed) parser.Fail(geometry.end, "no Material List");
  // The bin mesh needs the vertices and the materials both read.
  if (extension) ReadGeometryExtension(parser, *extension, index, result);
  if (!result.hasBinMesh) result.drawn = ListTriangles(result);
  return result;
}

}  // namespace

std::vector<Geometry> ReadGeometryList(Parser& parser, const Chunk& list, const Chain& above) {
  Children children(parser, list.body, list.end);
  const Chunk countStruct = children.Struct();
  parser.modelPlaces.geometryList = list.Span();
  parser.modelPlaces.geometryListStruct = countStruct.Span();
  Fields fields(parser, countStruct);
  const std::size_t countAt = fields.Position();
  const std::uint32_t count = fields.U32("geometry count");
  CheckCount(parser, count, kHeaderSize, children.Left(), countAt);

  std::vector<Geometry> geometries;
  geometries.reserve(count);
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kGeometry) continue;
    Scope scope(parser, c->label);
    if (geometries.size() == count) parser.Fail(c->header, "beyond the count of " + std::to_string(count));
    geometries.push_back(
        ReadGeometry(parser, *c, static_cast<std::uint32_t>(geometries.size()), Into(above, list)));
  }
  if (geometries.size() < count) {
    parser.Fail(list.end,
                "count " + std::to_string(count) + " but " + std::to_string(geometries.size()) + " Geometry chunks");
  }
  return geometries;
}

}  // namespace stream

namespace writer {

namespace {

// One morph target. Its format flags say what it holds beside the positions.
std::string MeshStruct(const Geometry& g) {
  std::string s;
  if (g.vertices.empty()) return s;
  const auto sets = static_cast<std::uint32_t>(g.texCoords.size());
  std::uint32_t flags = chunk::kGeometryPositions;
  if (!g.prelit.empty()) flags |= chunk::kGeometryPrelit;
  if (!g.normals.empty()) flags |= chunk::kGeometryNormals;
  if (sets == 1) flags |= chunk::kGeometryTextured;
  if (sets >= 2) flags |= chunk::kGeometryTextured2;
  flags |= (sets & 0xFF) << chunk::kGeometryTexCoordSetsShift;
  PutU32(s, flags);
  PutU32(s, static_cast<std::uint32_t>(g.triangles.size()));
  PutU32(s, static_cast<std::uint32_t>(g.vertices.size()));
  PutU32(s, 1);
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

}  // namespace

Chunk GeometryChunk(const Geometry& g) {
  Chunk extension = Leaf(chunk::kExtension);
  if (g.hasBinMesh) extension.children.push_back(BinMeshChunk(g.binMeshStrips, BinMeshParts(g)));
  AppendKept(extension, g.extensions);
  return Container(chunk::kGeometry, MeshStruct(g), {MaterialListChunk(g), std::move(extension)});
}

Chunk GeometryListChunk(const std::vector<Geometry>& geometries) {
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(geometries.size()));
  std::vector<Chunk> chunks;
  for (const Geometry& geometry : geometries) chunks.push_back(GeometryChunk(geometry));
  return Container(chunk::kGeometryList, s, std::move(chunks));
}

}  // namespace writer

}  // namespace modelfile
