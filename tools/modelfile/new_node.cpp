#include "modelfile/new_node.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "modelfile/chunks.hpp"
#include "modelfile/places.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/writer.hpp"
#include "text/bytes.hpp"
#include "text/text.hpp"

namespace modelfile {

namespace {

using namespace chunk;
using text::binary::PutF32;
using text::binary::PutU16;
using text::binary::PutU32;
using text::binary::U32At;

// A Struct opens every container, so a container's Struct body begins two
// headers into it.
constexpr std::size_t kStructBody = 2 * kHeaderSize;

struct Sub {
  std::uint32_t type = 0;
  std::size_t header = 0, body = 0, end = 0;
  std::uint32_t stamp = 0;
};

// The chunks directly inside an Extension; false where one runs past it.
bool ExtensionChildren(std::string_view bytes, const ChunkSpan& extension, std::vector<Sub>& out) {
  std::size_t pos = extension.header + kHeaderSize;
  while (pos < extension.end) {
    if (extension.end - pos < kHeaderSize) return false;
    const std::uint32_t size = U32At(bytes, pos + 4);
    if (size > extension.end - pos - kHeaderSize) return false;
    out.push_back({U32At(bytes, pos), pos, pos + kHeaderSize, pos + kHeaderSize + size, U32At(bytes, pos + 8)});
    pos += kHeaderSize + size;
  }
  return true;
}

// Why the move cannot carry geometry `g` whole; "" when it can. Damage the
// reader read past in its Extension refuses it: the move writes that
// Extension's bin mesh anew, and would cut what runs past or lose what is
// stray. Damage in its Materials and Atomic is carried whole, as those are
// copied byte for byte.
std::string CarryFault(std::string_view bytes, const Model& model, std::uint32_t g, const GeometryPlaces& places,
                       std::vector<Sub>& extension) {
  const Geometry& geometry = model.geometries[g];
  if (places.flags & kGeometryNative) return "it holds a platform's native data";
  if (geometry.vertices.empty()) return "it stores no mesh";
  if (places.morphTargets != 1) return "it has " + std::to_string(places.morphTargets) + " morph targets";
  if (places.meshRead != places.mesh.end) return "its Struct holds bytes past its mesh";
  // Its triangles name at most this many.
  if (geometry.vertices.size() > 0x10000) {
    return "it has " + std::to_string(geometry.vertices.size()) + " vertices, more than a triangle can name";
  }
  for (const Damage& damage : model.damage) {
    if (damage.owner == Damage::Owner::kGeometry && damage.index == g) {
      return "its Extension is damaged at offset " + text::Hex(damage.at) + ", and the move would write it anew";
    }
  }
  if (!geometry.binMeshFault.empty()) return "its bin mesh does not read";
  if (places.extension.header != 0 && !ExtensionChildren(bytes, places.extension, extension)) {
    return "its Extension does not read";
  }
  bool binMesh = false;
  for (const Sub& sub : extension) {
    switch (sub.type) {
      case kBinMesh:
        // The game draws the first; which of the triangles a second holds is not known.
        if (binMesh) return "its Extension holds a second bin mesh";
        binMesh = true;
        break;
      case kEffects2d:
        break;
      case kNightColours:
        if (sub.end - sub.body != 4 + 4 * geometry.vertices.size() && sub.end - sub.body != 4) {
          return "its night vertex colours are not one per vertex";
        }
        break;
      case kSkin:
        return "it is skinned";
      case kNativeData:
        return "it holds a platform's native data";
      default:
        return "its Extension holds chunk " + text::Hex(sub.type) + ", which may hold data per vertex";
    }
  }
  return {};
}

// A triangle as a key that ignores the order of its vertices.
std::uint64_t Key(const std::array<std::uint16_t, 3>& v, std::uint32_t material) {
  std::array<std::uint16_t, 3> s = v;
  std::sort(s.begin(), s.end());
  return (std::uint64_t{material} << 48) | (std::uint64_t{s[0]} << 32) | (std::uint64_t{s[1]} << 16) | s[2];
}

void PutTriangle(std::string& out, const std::array<std::uint16_t, 3>& v, std::uint16_t material) {
  PutU16(out, v[1]);
  PutU16(out, v[0]);
  PutU16(out, material);
  PutU16(out, v[2]);
}

// The source's bin mesh without the moved triangles, written by the bin
// mesh's own writer. Drawn triangles are counted as the reader counts them; a
// mesh that loses none keeps its indices, a list loses its triangles'
// triples, a strip that loses some is made anew from the triangles it keeps.
// A mesh left empty is dropped.
std::string BinMeshWithout(std::string_view bytes, const Sub& binMesh, const Geometry& geometry,
                           const std::vector<bool>& moved) {
  const bool strips = U32At(bytes, binMesh.body) == kBinMeshStrips;
  const std::uint32_t count = U32At(bytes, binMesh.body + 4);
  const std::size_t vertexCount = geometry.vertices.size();
  std::vector<writer::BinMeshPart> parts;
  std::size_t pos = binMesh.body + kBinMeshHeader;
  std::size_t drawn = 0;
  for (std::uint32_t m = 0; m < count; ++m) {
    const std::uint32_t n = U32At(bytes, pos);
    const std::uint32_t material = U32At(bytes, pos + 4);
    const auto index = [&](std::uint32_t i) { return U32At(bytes, pos + kBinMeshPartHeader + 4 * std::size_t{i}); };
    writer::BinMeshPart part{material, {}};
    // A strip's kept triangles, joined again as the writer joins them.
    Geometry left;
    left.binMeshStrips = true;
    bool lost = false;
    const auto visit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t first) {
      if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
        if (!strips) part.indices.insert(part.indices.end(), {index(first), index(first + 1), index(first + 2)});
        return;
      }
      if (strips && (a == b || b == c || a == c)) return;
      if (moved[drawn++]) {
        lost = true;
        return;
      }
      if (strips) {
        left.drawn.push_back(
            {{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)}, material});
      } else {
        part.indices.insert(part.indices.end(), {index(first), index(first + 1), index(first + 2)});
      }
    };
    if (strips) {
      for (std::uint32_t i = 2; i < n; ++i) {
        if (i % 2 == 0) {
          visit(index(i - 2), index(i - 1), index(i), i - 2);
        } else {
          visit(index(i - 1), index(i - 2), index(i), i - 2);
        }
      }
      if (!lost) {
        for (std::uint32_t i = 0; i < n; ++i) part.indices.push_back(index(i));
      } else if (!left.drawn.empty()) {
        part.indices = writer::BinMeshParts(left).front().indices;
      }
    } else {
      for (std::uint32_t i = 2; i < n; i += 3) visit(index(i - 2), index(i - 1), index(i), i - 2);
      // Indices past the last whole triangle stay as they were.
      for (std::uint32_t i = n - n % 3; i < n; ++i) part.indices.push_back(index(i));
    }
    pos += kBinMeshPartHeader + 4 * std::size_t{n};
    if (part.indices.empty() && n != 0) continue;
    parts.push_back(std::move(part));
  }
  const std::string chunk = writer::Serialize(writer::BinMeshChunk(strips, parts), binMesh.stamp);
  // Bytes after the last mesh are kept as they are.
  return chunk.substr(kHeaderSize) + std::string(bytes.substr(pos, binMesh.end - pos));
}

// The ordinal among the geometry's Material chunks of the one slot `slot`
// reads from, a repeat followed back to the slot it repeats.
std::uint32_t MaterialChunkOf(const Geometry& geometry, std::uint32_t slot) {
  const auto fresh = [&](std::uint32_t i) { return i >= geometry.slots.size() || geometry.slots[i] < 0; };
  while (!fresh(slot)) slot = static_cast<std::uint32_t>(geometry.slots[slot]);
  std::uint32_t ordinal = 0;
  for (std::uint32_t i = 0; i < slot; ++i) ordinal += fresh(i) ? 1 : 0;
  return ordinal;
}

// A copy of one Material chunk with its texture name and colour given anew;
// the sizes of the chunks within it follow the name.
std::string MaterialCopy(std::string_view bytes, const ChunkSpan& material, const std::optional<FileSpan>& name,
                         const std::optional<std::string>& texture, const std::optional<Rgba>& colour) {
  const std::string_view chunkBytes = bytes.substr(material.header, material.end - material.header);
  std::vector<Splice> splices;
  if (texture && name) {
    FileSpan inside{name->at - material.header, name->size, {}};
    for (const std::size_t header : name->chunks) {
      if (header >= material.header) inside.chunks.push_back(header - material.header);
    }
    splices.push_back({inside, StringBody(*texture)});
  }
  if (colour) {
    splices.push_back({{kStructBody + kMaterialColourAt, 4, {}},
                       std::string{static_cast<char>(colour->r), static_cast<char>(colour->g),
                                   static_cast<char>(colour->b), static_cast<char>(colour->a)}});
  }
  return Spliced(chunkBytes, std::move(splices));
}

// A node to make, with the frame its objects go under.
struct Job {
  const NewNode* node = nullptr;
  std::uint32_t frame = 0;  // the node's frame, new or existing
  bool newFrame = true;
  std::uint32_t parent = 0;  // a new frame's: the pieces' frame
};

// The new geometry for one node's triangles of one source atomic.
std::string NewGeometry(std::string_view bytes, const Model& model, const ModelPlaces& places, const NewNode& node,
                        std::uint32_t g, const std::vector<std::uint32_t>& taken, const std::vector<Sub>& extension) {
  const Geometry& source = model.geometries[g];
  const GeometryPlaces& at = places.geometries[g];
  // The vertices the moved triangles use, in their order in the source.
  std::vector<std::uint32_t> used;
  std::vector<std::uint32_t> slotsUsed;
  for (const std::uint32_t t : taken) {
    for (const std::uint16_t v : source.drawn[t].vertices) used.push_back(v);
    slotsUsed.push_back(source.drawn[t].material);
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::sort(slotsUsed.begin(), slotsUsed.end());
  slotsUsed.erase(std::unique(slotsUsed.begin(), slotsUsed.end()), slotsUsed.end());
  std::map<std::uint32_t, std::uint16_t> newVertex;
  for (std::size_t i = 0; i < used.size(); ++i) newVertex[used[i]] = static_cast<std::uint16_t>(i);
  std::map<std::uint32_t, std::uint16_t> newSlot;
  for (std::size_t i = 0; i < slotsUsed.size(); ++i) newSlot[slotsUsed[i]] = static_cast<std::uint16_t>(i);
  const auto remap = [&](const DrawnTriangle& t) {
    return std::array<std::uint16_t, 3>{newVertex[t.vertices[0]], newVertex[t.vertices[1]], newVertex[t.vertices[2]]};
  };

  // The Struct: the source's header and flags (a list, not strips, for the
  // bin mesh written here), then each per-vertex array of the moved vertices.
  const std::size_t vertexCount = source.vertices.size();
  const std::size_t body = at.mesh.header + kHeaderSize;
  const std::size_t arrays = 4 * source.prelit.size() + 8 * vertexCount * source.texCoords.size();
  const std::size_t preamble = at.triangles.at - arrays - body;
  std::string mesh(bytes.substr(body, preamble));
  text::binary::SetU32(mesh, 0, at.flags & ~kGeometryStrips);
  text::binary::SetU32(mesh, 4, static_cast<std::uint32_t>(taken.size()));
  text::binary::SetU32(mesh, 8, static_cast<std::uint32_t>(used.size()));
  for (const std::uint32_t v : used) {
    if (source.prelit.empty()) break;
    const Rgba& c = source.prelit[v];
    mesh += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
  }
  TexCoord low{}, high{};
  if (!source.texCoords.empty() && !used.empty()) {
    low = high = source.texCoords[0][used[0]];
    for (const std::uint32_t v : used) {
      const TexCoord& uv = source.texCoords[0][v];
      low = {std::min(low.u, uv.u), std::min(low.v, uv.v)};
      high = {std::max(high.u, uv.u), std::max(high.v, uv.v)};
    }
  }
  for (std::size_t set = 0; set < source.texCoords.size(); ++set) {
    for (const std::uint32_t v : used) {
      TexCoord uv = source.texCoords[set][v];
      if (set == 0 && node.swatch) {
        // The box the moved coordinates span, laid into the swatch; a
        // coordinate that is no number, or a box of no size, goes to its middle.
        const auto into = [](float value, float from, float to, float lo, float hi) {
          const float span = to - from;
          const float t = std::isfinite(value) && span > 0 && std::isfinite(span) ? (value - from) / span : 0.5f;
          return lo + (hi - lo) * t;
        };
        uv = {into(uv.u, low.u, high.u, node.swatch->low.u, node.swatch->high.u),
              into(uv.v, low.v, high.v, node.swatch->low.v, node.swatch->high.v)};
      }
      PutF32(mesh, uv.u);
      PutF32(mesh, uv.v);
    }
  }
  for (const std::uint32_t t : taken) PutTriangle(mesh, remap(source.drawn[t]), newSlot[source.drawn[t].material]);
  // The bounding sphere: the middle of the moved vertices' box, and the
  // farthest of them from it.
  Vec3 lo = source.vertices[used[0]], hi = lo;
  for (const std::uint32_t v : used) {
    const Vec3& p = source.vertices[v];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const Vec3 middle{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  float radius = 0;
  for (const std::uint32_t v : used) {
    const Vec3& p = source.vertices[v];
    const float d = std::sqrt((p.x - middle.x) * (p.x - middle.x) + (p.y - middle.y) * (p.y - middle.y) +
                              (p.z - middle.z) * (p.z - middle.z));
    if (d > radius) radius = d;
  }
  for (const float value : {middle.x, middle.y, middle.z, radius}) PutF32(mesh, value);
  PutU32(mesh, 1);
  PutU32(mesh, source.normals.empty() ? 0 : 1);
  for (const std::uint32_t v : used) {
    for (const float value : {source.vertices[v].x, source.vertices[v].y, source.vertices[v].z}) PutF32(mesh, value);
  }
  for (const std::uint32_t v : used) {
    if (source.normals.empty()) break;
    for (const float value : {source.normals[v].x, source.normals[v].y, source.normals[v].z}) PutF32(mesh, value);
  }

  // The materials they are drawn in, each its own chunk.
  std::string list;
  PutU32(list, static_cast<std::uint32_t>(slotsUsed.size()));
  for (std::size_t i = 0; i < slotsUsed.size(); ++i) PutU32(list, 0xFFFFFFFFu);
  list = ChunkBytes(kStruct, at.chunk.stamp, list);
  for (const std::uint32_t slot : slotsUsed) {
    const std::uint32_t ordinal = MaterialChunkOf(source, slot);
    std::optional<Rgba> colour;
    for (const NewNode::SlotColour& c : node.colours) {
      if (c.geometry == g && c.slot == slot) colour = c.colour;
    }
    list += MaterialCopy(bytes, at.materials[ordinal], places.textureNames[g][ordinal], node.texture, colour);
  }

  // The Extension: a bin mesh of its own, and the night colours of the moved
  // vertices where the source has them.
  std::vector<writer::BinMeshPart> meshes(slotsUsed.size());
  for (std::size_t i = 0; i < slotsUsed.size(); ++i) meshes[i].material = static_cast<std::uint32_t>(i);
  for (const std::uint32_t t : taken) {
    const auto v = remap(source.drawn[t]);
    std::vector<std::uint32_t>& indices = meshes[newSlot[source.drawn[t].material]].indices;
    indices.insert(indices.end(), v.begin(), v.end());
  }
  const std::uint32_t stamp = at.extension.header != 0 ? at.extension.stamp : at.chunk.stamp;
  std::string more = writer::Serialize(writer::BinMeshChunk(false, meshes), stamp);
  for (const Sub& sub : extension) {
    if (sub.type != kNightColours) continue;
    std::string colours(bytes.substr(sub.body, 4));
    if (sub.end - sub.body > 4) {
      for (const std::uint32_t v : used) colours += bytes.substr(sub.body + 4 + 4 * std::size_t{v}, 4);
    }
    more += ChunkBytes(kNightColours, sub.stamp, colours);
  }
  return ChunkBytes(kGeometry, at.chunk.stamp,
                    ChunkBytes(kStruct, at.mesh.stamp, mesh) + ChunkBytes(kMaterialList, at.chunk.stamp, list) +
                        ChunkBytes(kExtension, stamp, more));
}

std::string FrameBytes(std::uint32_t parent) {
  std::string out;
  for (const float value : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) PutF32(out, value);
  PutU32(out, parent);
  PutU32(out, 0);
  return out;
}

std::string U32Bytes(std::uint32_t value) {
  std::string out;
  PutU32(out, value);
  return out;
}

// Checks the nodes against the model, and finds each one's frame.
std::string NodesFault(std::string_view bytes, const Model& model, const ModelPlaces& places,
                       const std::vector<NewNode>& nodes, std::vector<Job>& jobs,
                       std::map<std::uint32_t, std::vector<Sub>>& extensions) {
  std::vector<std::uint32_t> drawers(model.geometries.size(), 0);
  for (const Atomic& a : model.atomics) ++drawers[a.geometry];
  std::vector<std::vector<bool>> takenYet(model.geometries.size());
  std::set<std::string> names;
  std::set<std::uint32_t> framesGiven;
  std::uint32_t nextFrame = static_cast<std::uint32_t>(model.frames.size());
  for (const NewNode& node : nodes) {
    const std::string where = "node " + text::Quote(node.name) + ": ";
    switch (FaultOfName(node.name, kMaxNodeNameBytes)) {
      case NameFault::kNone:
        break;
      case NameFault::kEmpty:
        return where + "a node name cannot be empty";
      case NameFault::kNul:
        return where + "a node name cannot hold a NUL byte";
      case NameFault::kTooLong:
        return where + "longer than the " + std::to_string(kMaxNodeNameBytes) + " bytes a node name can hold";
    }
    if (!names.insert(node.name).second) return where + "made twice";
    if (node.taken.empty()) return where + "no triangles chosen";
    Job job{&node, 0, true, 0};
    std::optional<std::uint32_t> sourceFrame;
    for (const NewNode::Taken& taken : node.taken) {
      if (taken.atomic >= model.atomics.size()) return where + "no atomic " + std::to_string(taken.atomic);
      const Atomic& atomic = model.atomics[taken.atomic];
      if (sourceFrame && *sourceFrame != atomic.frame) return where + "its pieces lie under more than one frame";
      sourceFrame = atomic.frame;
      const std::uint32_t g = atomic.geometry;
      const std::string geometry = where + "geometry " + std::to_string(g) + ": ";
      if (drawers[g] != 1) return geometry + "drawn by more than one atomic, so its triangles cannot move";
      auto [sub, fresh] = extensions.try_emplace(g);
      if (fresh) {
        if (std::string fault = CarryFault(bytes, model, g, places.geometries[g], sub->second);
            !fault.empty()) {
          return geometry + "the move cannot carry it whole: " + fault;
        }
      }
      if (taken.triangles.empty()) return geometry + "no triangles chosen";
      std::vector<bool>& seen = takenYet[g];
      seen.resize(model.geometries[g].drawn.size(), false);
      for (const std::uint32_t t : taken.triangles) {
        if (t >= seen.size()) return geometry + "no triangle " + std::to_string(t);
        if (seen[t]) return geometry + "triangle " + std::to_string(t) + " chosen twice";
        seen[t] = true;
      }
      if (node.texture && !model.geometries[g].materials.empty()) {
        for (const std::uint32_t t : taken.triangles) {
          const std::uint32_t slot = model.geometries[g].drawn[t].material;
          if (!places.textureNames[g][MaterialChunkOf(model.geometries[g], slot)]) {
            return geometry + "material " + std::to_string(slot) + " is untextured, so it has no texture to change";
          }
        }
      }
    }
    if (node.frame) {
      const std::uint32_t f = *node.frame;
      if (f >= model.frames.size()) return where + "no frame " + std::to_string(f);
      if (model.frames[f].name != node.name) return where + "frame " + std::to_string(f) + " is named otherwise";
      for (const Atomic& a : model.atomics) {
        if (a.frame == f) return where + "its frame already has objects";
      }
      if (!framesGiven.insert(f).second) return where + "its frame is given twice";
      job.frame = f;
      job.newFrame = false;
    } else {
      for (const Frame& frame : model.frames) {
        if (frame.name == node.name) return where + "the car has a frame of that name already";
      }
      job.frame = nextFrame++;
      job.parent = *sourceFrame;
    }
    jobs.push_back(job);
  }
  return {};
}

}  // namespace

EditResult MakeNodes(std::string_view bytes, std::string_view displayName, const std::vector<NewNode>& nodes) {
  ModelPlaces places;
  const ModelResult read = ReadModel(bytes, displayName, places);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  if (nodes.empty()) return std::string(bytes);
  const std::string file(displayName);
  const Model& model = std::get<Model>(read);
  std::vector<Job> jobs;
  std::map<std::uint32_t, std::vector<Sub>> extensions;
  if (std::string fault = NodesFault(bytes, model, places, nodes, jobs, extensions); !fault.empty()) {
    return ReadError{file + ": " + fault + "; not changed"};
  }
  if (places.geometries.size() != model.geometries.size() || places.atomics.size() != model.atomics.size()) {
    return ReadError{file + ": the file is not laid out as it read; not changed"};
  }
  // The reader takes the Clump's Struct unread: it must hold the atomic count.
  if (places.clumpStruct.end - places.clumpStruct.header < kHeaderSize + 4) {
    return ReadError{file + ": its Clump's Struct holds no atomic count; not changed"};
  }

  const std::size_t clump = places.clump.header;
  std::vector<Splice> splices;
  // New frames go after the last, each with an Extension that names it;
  // frames the Frame List has no Extension for get empty ones first.
  std::string frames, frameExtensions;
  std::uint32_t newFrames = 0;
  std::size_t extensionsHeld = places.frames.size();
  for (const Job& job : jobs) {
    if (!job.newFrame) continue;
    frames += FrameBytes(job.parent);
    for (; extensionsHeld < job.frame; ++extensionsHeld)
      frameExtensions += ChunkBytes(kExtension, places.frameListStamp, {});
    frameExtensions +=
        ChunkBytes(kExtension, places.frameListStamp, ChunkBytes(kNodeName, places.frameListStamp, job.node->name));
    ++extensionsHeld;
    ++newFrames;
  }
  // Existing frames that the Frame List names nothing for keep their names
  // (none); a node put under one needs its name already, which was checked.
  if (newFrames > 0) {
    const std::size_t countAt = places.frameStruct.header + kHeaderSize;
    splices.push_back({{countAt, 4, {}}, U32Bytes(U32At(bytes, countAt) + newFrames)});
    splices.push_back(
        {{places.frameStruct.end, 0, {clump, places.frameList.header, places.frameStruct.header}}, frames});
    splices.push_back({places.moreFrames, frameExtensions});
  }

  // Per source geometry, which of its drawn triangles move.
  std::map<std::uint32_t, std::vector<bool>> moved;
  std::string geometries, atomics;
  std::uint32_t nextGeometry = static_cast<std::uint32_t>(model.geometries.size());
  for (const Job& job : jobs) {
    for (const NewNode::Taken& taken : job.node->taken) {
      const std::uint32_t g = model.atomics[taken.atomic].geometry;
      std::vector<bool>& flags = moved[g];
      flags.resize(model.geometries[g].drawn.size(), false);
      for (const std::uint32_t t : taken.triangles) flags[t] = true;
      geometries += NewGeometry(bytes, model, places, *job.node, g, taken.triangles, extensions[g]);
      const ChunkSpan& atomic = places.atomics[taken.atomic];
      std::string copy(bytes.substr(atomic.header, atomic.end - atomic.header));
      text::binary::SetU32(copy, kStructBody, job.frame);
      text::binary::SetU32(copy, kStructBody + 4, nextGeometry++);
      atomics += copy;
    }
  }
  const std::uint32_t added = nextGeometry - static_cast<std::uint32_t>(model.geometries.size());
  const std::size_t geometryCountAt = places.geometryListStruct.header + kHeaderSize;
  splices.push_back({{geometryCountAt, 4, {}}, U32Bytes(U32At(bytes, geometryCountAt) + added)});
  splices.push_back({{places.geometries.back().chunk.end, 0, {clump, places.geometryList.header}}, geometries});
  const std::size_t atomicCountAt = places.clumpStruct.header + kHeaderSize;
  splices.push_back({{atomicCountAt, 4, {}}, U32Bytes(U32At(bytes, atomicCountAt) + added)});
  splices.push_back({{places.atomics.back().end, 0, {clump}}, atomics});

  // Each source loses the moved triangles from its triangle list and its
  // bin mesh.
  for (const auto& [g, flags] : moved) {
    const Geometry& geometry = model.geometries[g];
    const GeometryPlaces& at = places.geometries[g];
    std::map<std::uint64_t, std::uint32_t> gone;
    for (std::size_t t = 0; t < flags.size(); ++t) {
      if (flags[t]) ++gone[Key(geometry.drawn[t].vertices, geometry.drawn[t].material)];
    }
    std::string list;
    std::uint32_t kept = 0;
    for (std::size_t t = 0; t < geometry.triangles.size(); ++t) {
      const std::uint32_t material = t < geometry.triangleMaterials.size() ? geometry.triangleMaterials[t] : 0;
      const auto match = gone.find(Key(geometry.triangles[t], material));
      if (match != gone.end() && match->second > 0) {
        --match->second;
        continue;
      }
      list += bytes.substr(at.triangles.at + 8 * t, 8);
      ++kept;
    }
    splices.push_back({at.triangleCount, U32Bytes(kept)});
    splices.push_back({at.triangles, list});
    for (const Sub& sub : extensions[g]) {
      if (sub.type != kBinMesh) continue;
      splices.push_back({{sub.body,
                          sub.end - sub.body,
                          {clump, places.geometryList.header, at.chunk.header, at.extension.header, sub.header}},
                         BinMeshWithout(bytes, sub, geometry, flags)});
    }
  }

  const std::uint64_t total =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes.size()) + SplicedGrowth(splices));
  if (total > kMaxFileBytes) return ReadError{file + ": the new nodes would make the file too large; not changed"};
  std::string out = Spliced(bytes, std::move(splices));

  // Read back and held to the counts.
  const ModelResult again = ReadModel(out, displayName);
  if (const auto* error = std::get_if<ReadError>(&again)) {
    return ReadError{file + ": the changed file would not read back (" + error->message + "); not changed"};
  }
  const Model& after = std::get<Model>(again);
  bool counts = after.geometries.size() == model.geometries.size() + added &&
                after.atomics.size() == model.atomics.size() + added &&
                after.frames.size() == model.frames.size() + newFrames;
  for (std::size_t g = 0; counts && g < model.geometries.size(); ++g) {
    const auto it = moved.find(static_cast<std::uint32_t>(g));
    const std::size_t lost =
        it == moved.end() ? 0 : static_cast<std::size_t>(std::count(it->second.begin(), it->second.end(), true));
    counts = after.geometries[g].drawn.size() + lost == model.geometries[g].drawn.size();
  }
  std::size_t next = model.geometries.size();
  for (const Job& job : jobs) {
    for (const NewNode::Taken& taken : job.node->taken) {
      counts = counts && after.geometries[next++].drawn.size() == taken.triangles.size();
    }
  }
  if (!counts) return ReadError{file + ": the changed file's triangles do not add up; not changed"};
  return out;
}

}  // namespace modelfile
