// A geometry's bin mesh: the triangles as the game draws them, split by
// material, as a list or as strips. Read without failing: a file whose bin
// mesh is damaged was read before bin meshes were, so it is drawn from its
// triangle list instead, and the fault is kept to be told.

#include <string>
#include <vector>

#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {

using namespace chunk;

std::string ReadBinMesh(const Parser& parser, std::size_t at, std::size_t end, Geometry& geometry) {
  std::vector<DrawnTriangle> drawn;
  if (end - at < kBinMeshHeader) return "its header is cut short";
  const std::uint32_t kind = parser.U32At(at);
  const std::uint32_t meshes = parser.U32At(at + 4);
  if (kind > kBinMeshStrips) return "its kind " + std::to_string(kind) + " is neither a list nor a strip";
  std::size_t pos = at + kBinMeshHeader;
  const std::size_t vertexCount = geometry.vertices.size();
  for (std::uint32_t m = 0; m < meshes; ++m) {
    const std::string mesh = "mesh " + std::to_string(m) + ": ";
    if (end - pos < kBinMeshPartHeader) return mesh + "cut short";
    const std::uint32_t count = parser.U32At(pos);
    const std::uint32_t material = parser.U32At(pos + 4);
    pos += kBinMeshPartHeader;
    if (count > (end - pos) / 4) return mesh + std::to_string(count) + " indices run past the chunk";
    if (material >= geometry.materials.size()) {
      return mesh + "material " + std::to_string(material) + " of " + std::to_string(geometry.materials.size());
    }
    const auto index = [&](std::uint32_t i) { return parser.U32At(pos + 4 * std::size_t{i}); };
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      // An index past the vertices cannot be drawn: that triangle is left out.
      if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
      if (kind == kBinMeshStrips && (a == b || b == c || a == c)) return;
      drawn.push_back({{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)},
                       material});
    };
    if (kind == kBinMeshStrips) {
      // Every other triangle of a strip turns the other way round.
      for (std::uint32_t i = 2; i < count; ++i) {
        if (i % 2 == 0) {
          add(index(i - 2), index(i - 1), index(i));
        } else {
          add(index(i - 1), index(i - 2), index(i));
        }
      }
    } else {
      for (std::uint32_t i = 2; i < count; i += 3) add(index(i - 2), index(i - 1), index(i));
    }
    pos += 4 * std::size_t{count};
  }
  geometry.hasBinMesh = true;
  geometry.binMeshStrips = kind == kBinMeshStrips;
  geometry.drawn = std::move(drawn);
  return {};
}

}  // namespace stream

namespace writer {

// A part for each run of one material. As a strip, each triangle starts at an
// even index (so it keeps its winding), joined to the one before by
// degenerate triangles.
std::vector<BinMeshPart> BinMeshParts(const Geometry& g) {
  std::vector<BinMeshPart> parts;
  for (const DrawnTriangle& t : g.drawn) {
    if (parts.empty() || parts.back().material != t.material) parts.push_back({t.material, {}});
    std::vector<std::uint32_t>& indices = parts.back().indices;
    if (g.binMeshStrips && !indices.empty()) {
      indices.push_back(indices.back());
      indices.push_back(t.vertices[0]);
      if (indices.size() % 2 != 0) indices.push_back(t.vertices[0]);
    }
    indices.insert(indices.end(), t.vertices.begin(), t.vertices.end());
  }
  return parts;
}

Chunk BinMeshChunk(bool strips, const std::vector<BinMeshPart>& parts) {
  std::string s;
  std::uint32_t total = 0;
  for (const BinMeshPart& part : parts) total += static_cast<std::uint32_t>(part.indices.size());
  PutU32(s, strips ? chunk::kBinMeshStrips : chunk::kBinMeshList);
  PutU32(s, static_cast<std::uint32_t>(parts.size()));
  PutU32(s, total);
  for (const BinMeshPart& part : parts) {
    PutU32(s, static_cast<std::uint32_t>(part.indices.size()));
    PutU32(s, part.material);
    for (const std::uint32_t index : part.indices) PutU32(s, index);
  }
  return Leaf(chunk::kBinMesh, std::move(s));
}

}  // namespace writer

}  // namespace modelfile
