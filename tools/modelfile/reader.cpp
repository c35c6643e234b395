/*
 * Parses two kinds of chunk file, models and texture dictionaries, from bytes in memory into plain
 * values, and notes where editable fields stand. The public functions go through Run, which
 * refuses oversized input, builds one Parser and hands it to ParseModel or ParseDictionary. Those
 * walk nested chunks with Children and read Struct bodies with Fields, both of which check bounds
 * before a byte is touched. The Parser is shared by the whole descent: it holds the bytes, the
 * path used in messages, the places found and the repeat budget. A fault is thrown as Failure and
 * comes back from Run as a ReadError.
 */
#include "modelfile/reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"
#include "text/bytes.hpp"
#include "text/text.hpp"

namespace modelfile {

// An unlisted type gives an empty view, which Children::Label takes as the cue to fall back to the
// type in hex.
std::string_view chunk::Name(std::uint32_t type) {
  switch (type) {
    case kStruct: return "Struct";
    case kString: return "String";
    case kExtension: return "Extension";
    case kTexture: return "Texture";
    case kMaterial: return "Material";
    case kMaterialList: return "Material List";
    case kFrameList: return "Frame List";
    case kGeometry: return "Geometry";
    case kClump: return "Clump";
    case kAtomic: return "Atomic";
    case kTextureNative: return "Texture Native";
    case kTextureDictionary: return "Texture Dictionary";
    case kGeometryList: return "Geometry List";
    case kNodeName: return "Node Name";
    default: return {};
  }
}

// Writes the same header that Children::Next reads: type at +0, body size at +4, stamp at +8. The
// size leaves out the header itself, so a 5 byte body gives 17 bytes with 5 in the size field. The
// body must be small enough for its length to fit in 32 bits.
std::string chunk::ChunkBytes(std::uint32_t type, std::uint32_t stamp, std::string_view body) {
  std::string out;
  binary::PutU32(out, type);
  binary::PutU32(out, static_cast<std::uint32_t>(body.size()));
  binary::PutU32(out, stamp);
  out += body;
  return out;
}

namespace {

using namespace chunk;
using binary::UpToNul;

constexpr std::size_t kFrameBytes = 56;  // 12 floats, s32 parent, u32 flags
// A repeated material is copied into every slot that names it, so four bytes
// of file can cost a whole name's worth of memory; this caps what repeats add
// across the model, far above any real vehicle.
constexpr std::size_t kRepeatBudget = std::size_t{16} << 20;

// Chunks that repeat within one parent get their ordinal in the path, so a
// message can say which of many is damaged.
bool Numbered(std::uint32_t type) {
  return type == kGeometry || type == kMaterial || type == kAtomic || type == kTextureNative ||
         type == kExtension || type == kString;
}

// Carries a finished message from the point of failure to the public entry
// point, which turns it into a value; it never leaves this file.
struct Failure {
  std::string message;
};

// State for one parse of one file. The bytes are only viewed, so the caller's buffer must outlive
// the Parser, while the file name is copied. Offsets throughout are absolute positions in the
// file, which lets any function report a fault or record a place without knowing its parent.
class Parser {
 public:
  Parser(std::string_view bytes, std::string_view file) : bytes_(bytes), file_(file) {}

  // The message is complete before the throw, so the labels that Scope destructors pop during
  // unwinding are already in it. With the path Clump, Geometry List, Geometry 2 the text reads
  // "file: offset ...: Geometry List > Geometry 2: what".
  [[noreturn]] void Fail(std::size_t offset, const std::string& what) const {
    std::string message = file_ + ": offset " + text::Hex(offset);
    // The root is implied by the file, so it is named only for faults at
    // its own level.
    std::string joined;
    // A path of one entry is just the root, so it is kept; with two or more the root is skipped.
    // An empty path, as in Root, adds nothing.
    const std::size_t first = path_.size() > 1 ? 1 : 0;
    for (std::size_t i = first; i < path_.size(); ++i) joined += (joined.empty() ? "" : " > ") + path_[i];
    if (!joined.empty()) message += ": " + joined;
    throw Failure{message + ": " + what};
  }

  // Callers check bounds first; this only assembles the bytes.
  std::uint32_t U32At(std::size_t at) const { return binary::U32At(bytes_, at); }
  float F32At(std::size_t at) const { return binary::F32At(bytes_, at); }
  std::uint16_t U16At(std::size_t at) const { return binary::U16At(bytes_, at); }
  std::string_view Bytes(std::size_t at, std::size_t n) const { return bytes_.substr(at, n); }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& File() const { return file_; }

  // Bytes that resolving repeated materials has copied so far.
  std::size_t repeatedBytes = 0;
  // Where the fields an edit may change stand, filled as they are read.
  ModelPlaces modelPlaces;
  DictionaryPlaces dictionaryPlaces;

  // Push and Pop must balance, or later messages would name the wrong chunk. Scope pairs them,
  // also when an exception passes through.
  void Push(std::string label) { path_.push_back(std::move(label)); }
  void Pop() { path_.pop_back(); }

 private:
  std::string_view bytes_;
  std::string file_;
  std::vector<std::string> path_;
};

// Names the chunk being read in any error raised while it is alive.
class Scope {
 public:
  Scope(Parser& parser, std::string label) : parser_(parser) { parser_.Push(std::move(label)); }
  ~Scope() { parser_.Pop(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Parser& parser_;
};

// One header as decoded by Children::Next. It holds offsets and no bytes, so it is cheap to copy
// and can be kept for later, as ReadGeometry does with the Extension.
struct Chunk {
  ChunkSpan Span() const { return {header, end, stamp}; }
  std::uint32_t type = 0;
  std::size_t header = 0;  // offset of the header
  std::size_t body = 0;    // offset of the body
  std::size_t end = 0;     // one past the body, never past the parent's end
  std::uint32_t stamp = 0;  // the library version that wrote it, encoded
  std::string label;       // how the path names it
};

// Walks the direct children of one body. A child is never entered here, so
// unknown chunks are skipped whole and no input can drive deeper nesting
// than the layout itself has.
class Children {
 public:
  // The range must start at a chunk header and lie inside the file. parentWord only completes the
  // message about a size that runs too far; Root passes "the file" because the top level has no
  // parent chunk.
  Children(Parser& parser, std::size_t begin, std::size_t end, const char* parentWord = "its parent")
      : parser_(parser), pos_(begin), end_(end), parentWord_(parentWord) {}

  // Returns the next child, or nothing once the range is used up exactly. One to eleven leftover
  // bytes cannot hold a header and are a fault, not an end.
  std::optional<Chunk> Next() {
    if (pos_ == end_) return std::nullopt;
    const std::size_t left = end_ - pos_;
    if (left < kHeaderSize) {
      parser_.Fail(pos_, "chunk header needs 12 bytes, " + std::to_string(left) + (left == 1 ? " remains" : " remain"));
    }
    Chunk c;
    c.type = parser_.U32At(pos_);
    c.header = pos_;
    c.body = pos_ + kHeaderSize;
    c.label = Label(c.type);
    c.stamp = parser_.U32At(pos_ + 8);
    const std::uint32_t size = parser_.U32At(pos_ + 4);
    // Comparing with the space left avoids adding an unchecked size to an offset. With the parent
    // ending at 100 and a header at 60, the body starts at 72 and a size up to 28 passes.
    if (size > end_ - c.body) {
      // The caller has not received this chunk yet and so cannot have opened a Scope for it; this
      // one puts the damaged chunk into the message's path.
      Scope scope(parser_, c.label);
      parser_.Fail(pos_, "size " + std::to_string(size) + " runs past the end of " + parentWord_);
    }
    c.end = c.body + size;
    // The walk moves past the child at once, so the caller may read its body with another Children
    // or Fields, or ignore it, without disturbing this one.
    pos_ = c.end;
    return c;
  }

  // Every container opens with a Struct.
  Chunk Struct() {
    std::optional<Chunk> c = Next();
    if (!c) parser_.Fail(pos_, "Struct missing");
    if (c->type != kStruct) parser_.Fail(c->header, "first child is " + c->label + ", expected Struct");
    return *c;
  }

  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return end_ - pos_; }

 private:
  // Ordinals start at 0 and count per type within this walk. They advance as chunks are met,
  // whether or not the caller goes on to read them, so "Extension 2" is the third Extension under
  // that parent.
  std::string Label(std::uint32_t type) {
    std::string_view known = Name(type);
    std::string label = known.empty() ? "chunk " + text::Hex(type) : std::string(known);
    if (Numbered(type)) label += " " + std::to_string(seen_[type]++);
    return label;
  }

  Parser& parser_;
  std::size_t pos_;
  std::size_t end_;
  const char* parentWord_;
  std::map<std::uint32_t, std::uint32_t> seen_;
};

// Sequential fields of a Struct body, each checked against the Struct's size.
class Fields {
 public:
  // Copies the two offsets it needs and keeps no reference to the chunk, so a temporary from
  // Children::Struct may be passed.
  Fields(Parser& parser, const Chunk& s) : parser_(parser), pos_(s.body), end_(s.end) {}

  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return end_ - pos_; }

  // The single bounds check behind every typed reader below. It tests before it advances, so a
  // failure reports where the missing field should have started, and the readers can then look
  // back from pos_ at bytes known to exist.
  std::string_view Take(std::size_t n, const char* what) {
    if (Left() < n) parser_.Fail(pos_, std::string("Struct ends before the ") + what);
    std::string_view bytes = parser_.Bytes(pos_, n);
    pos_ += n;
    return bytes;
  }
  std::uint32_t U32(const char* what) {
    Take(4, what);
    return parser_.U32At(pos_ - 4);
  }
  std::int32_t S32(const char* what) { return static_cast<std::int32_t>(U32(what)); }
  std::uint16_t U16(const char* what) {
    Take(2, what);
    return parser_.U16At(pos_ - 2);
  }
  float F32(const char* what) {
    Take(4, what);
    return parser_.F32At(pos_ - 4);
  }
  Vec3 Point(const char* what) {
    Take(12, what);
    return {parser_.F32At(pos_ - 12), parser_.F32At(pos_ - 8), parser_.F32At(pos_ - 4)};
  }

 private:
  Parser& parser_;
  std::size_t pos_;
  std::size_t end_;
};

// A count is believed only if the bytes after it could hold that many items;
// anything sized from it is allocated after this check.
void CheckCount(const Parser& parser, std::uint64_t count, std::size_t itemBytes, std::size_t available,
                std::size_t at) {
  // Dividing the space instead of multiplying the count rules out overflow. With 600 bytes left
  // and 56 per frame the limit is 10, so a count of 11 fails. itemBytes must not be zero.
  if (count > available / itemBytes) parser.Fail(at, "count " + std::to_string(count) + " exceeds the chunk");
}

// The chunks above a field: `chain`, then `inner`.
using Chain = std::vector<std::size_t>;
// The chain is taken by value, so the caller's copy stays as it was and can be extended again for
// a sibling. Header offsets run from the outermost chunk inward.
Chain Into(Chain chain, const Chunk& inner) {
  chain.push_back(inner.header);
  return chain;
}

// Uses the first Node Name and ignores later ones; with none the name is empty. The bytes are
// taken whole, without cutting at a NUL as texture names are.
std::string ReadNodeName(Parser& parser, const Chunk& extension, const Chain& chain) {
  const Chain inExtension = Into(chain, extension);
  // Until a name is found, the place is an empty range at the Extension's end with named left
  // false, so a frame without a name still has a position and a chain on record.
  ModelPlaces::FrameName place{{extension.end, 0, inExtension}, false, extension.stamp};
  Children children(parser, extension.body, extension.end);
  std::string name;
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kNodeName) continue;
    name = std::string(parser.Bytes(c->body, c->end - c->body));
    place.name = {c->body, c->end - c->body, Into(inExtension, *c)};
    place.named = true;
    break;
  }
  // Pushed once for each Extension, named or not, so entry n of frames belongs to frame n. It can
  // be shorter than the frame count when Extensions are missing.
  parser.modelPlaces.frames.push_back(std::move(place));
  return name;
}

std::vector<Frame> ReadFrameList(Parser& parser, const Chunk& list, const Chain& above) {
  const Chain chain = Into(above, list);
  Children children(parser, list.body, list.end);
  const Chunk frameStruct = children.Struct();
  parser.modelPlaces.frameList = list.Span();
  parser.modelPlaces.frameStruct = frameStruct.Span();
  Fields fields(parser, frameStruct);
  const std::size_t countAt = fields.Position();
  const std::uint32_t count = fields.U32("frame count");
  CheckCount(parser, count, kFrameBytes, fields.Left(), countAt);

  std::vector<Frame> frames(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    for (float& value : frames[i].rotation) value = fields.F32("rotation");
    frames[i].position = fields.Point("position");
    const std::size_t parentAt = fields.Position();
    const std::int32_t parent = fields.S32("parent index");
    // -1 is the one negative value allowed and stands for no parent. The count is widened to 64
    // bits so that the comparison is signed and a large count cannot turn negative.
    if (parent < -1 || parent >= static_cast<std::int64_t>(count)) {
      parser.Fail(parentAt, "frame " + std::to_string(i) + " parent index " + std::to_string(parent) +
                                " out of range (" + std::to_string(count) + " frames)");
    }
    fields.U32("frame flags");
    frames[i].parent = parent;
  }

  // The n-th Extension names the n-th frame.
  std::uint32_t named = 0;
  // Starts at the Struct's end and follows each Extension, so moreFrames lands after the last
  // Extension, or directly after the Struct when there are none.
  std::size_t extensionsEnd = frameStruct.end;
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kExtension) continue;
    Scope scope(parser, c->label);
    // Tested before frames is indexed. Fewer Extensions than frames is accepted, and the remaining
    // frames keep their empty names.
    if (named == count) parser.Fail(c->header, "no frame for this Extension (" + std::to_string(count) + " frames)");
    frames[named++].name = ReadNodeName(parser, *c, chain);
    extensionsEnd = c->end;
  }
  parser.modelPlaces.moreFrames = {extensionsEnd, 0, chain};
  parser.modelPlaces.frameListStamp = list.stamp;
  return frames;
}

// Returns a Material in which only texture and mask are filled. The first String is the texture
// name and must exist, the second is the mask and may be absent, and further ones are ignored.
// place covers the first String's whole body, including whatever follows the NUL.
Material ReadTexture(Parser& parser, const Chunk& texture, const Chain& chain, std::optional<Place>& place) {
  Children children(parser, texture.body, texture.end);
  // The contents are not used, but the call enforces that a Struct comes first and steps past it.
  children.Struct();
  Material material;
  int strings = 0;
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kString) continue;
    std::string text = UpToNul(parser.Bytes(c->body, c->end - c->body));
    if (strings == 0) place = Place{c->body, c->end - c->body, Into(Into(chain, texture), *c)};
    if (strings == 0) material.texture = std::move(text);
    if (strings == 1) material.mask = std::move(text);
    ++strings;
  }
  if (strings == 0) parser.Fail(texture.end, "no String with the texture name");
  return material;
}

// place is set only when the flag is on and a Texture with a String is found; otherwise it stays
// empty, and the caller sees that this Material has no name to edit.
Material ReadMaterial(Parser& parser, const Chunk& chunk, const Chain& above, std::optional<Place>& place) {
  Children children(parser, chunk.body, chunk.end);
  Fields fields(parser, children.Struct());
  // One Take covers everything up to the textured flag, so the colour inside it is already
  // bounds-checked. The result is a view into the file's bytes, still valid when it is decoded at
  // the end.
  const std::string_view colour =
      fields.Take(kMaterialTexturedAt, "flags, colour and unused word").substr(kMaterialColourAt, 4);
  const bool textured = fields.U32("is-textured flag") != 0;
  Material material;
  // Older libraries' Materials stop before the surface properties.
  if (fields.Left() >= 12) {
    material.ambient = fields.F32("ambient");
    material.specular = fields.F32("specular");
    material.diffuse = fields.F32("diffuse");
  }
  if (textured) {
    while (std::optional<Chunk> c = children.Next()) {
      if (c->type != kTexture) continue;
      Scope scope(parser, c->label);
      const Material named = ReadTexture(parser, *c, Into(above, chunk), place);
      // Only the names are copied across, since assigning the whole result would overwrite the
      // surface properties just read.
      material.texture = named.texture;
      material.mask = named.mask;
      break;
    }
  }  // flagged as textured but no Texture follows: nothing to name
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(colour[i]); };
  material.colour = {byte(0), byte(1), byte(2), byte(3)};
  return material;
}

// Fills the geometry's materials, one per slot, and its slots as the file has them.
void ReadMaterialList(Parser& parser, const Chunk& list, Geometry& geometry, const Chain& above) {
  // One outer entry per Material List and, below, one inner entry per Material chunk. The inner
  // index therefore counts chunks, not slots, and lines up with the spans in materials.
  std::vector<std::optional<Place>>& names = parser.modelPlaces.textureNames.emplace_back();
  Children children(parser, list.body, list.end);
  Fields fields(parser, children.Struct());
  const std::size_t countAt = fields.Position();
  const std::uint32_t count = fields.U32("material count");
  CheckCount(parser, count, 4, fields.Left(), countAt);

  std::vector<std::int32_t> slots(count);
  std::uint32_t fresh = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = fields.Position();
    slots[i] = fields.S32("material slot");
    if (slots[i] == -1) {
      ++fresh;
    } else if (slots[i] < 0 || static_cast<std::uint32_t>(slots[i]) >= i) {
      parser.Fail(at, "material " + std::to_string(i) + " repeats index " + std::to_string(slots[i]) +
                          ", which is not an earlier material");
    }
  }

  std::vector<Material> materials;
  materials.reserve(fresh);
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kMaterial) continue;
    Scope scope(parser, c->label);
    // Refusing a surplus chunk here and a shortage after the loop leaves exactly fresh materials,
    // which is what keeps materials[next++] in range below.
    if (materials.size() == fresh) {
      parser.Fail(c->header, "the list declares only " + std::to_string(fresh) + " new materials");
    }
    parser.modelPlaces.geometries.back().materials.push_back(c->Span());
    materials.push_back(ReadMaterial(parser, *c, Into(above, list), names.emplace_back()));
  }
  if (materials.size() < fresh) {
    parser.Fail(list.end, "the list declares " + std::to_string(fresh) + " new materials but holds " +
                              std::to_string(materials.size()) + " Material chunks");
  }

  std::vector<Material>& resolved = geometry.materials;
  // Sized in full before filling, so the reference to an earlier slot stays valid while a later
  // one is written.
  resolved.assign(count, Material{});
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (slots[i] == -1) {
      resolved[i] = materials[next++];
      continue;
    }
    const Material& repeated = resolved[static_cast<std::size_t>(slots[i])];
    const std::size_t cost = repeated.texture.size() + repeated.mask.size();
    // repeatedBytes grows only after this test passes, so it never exceeds the budget and the
    // subtraction cannot wrap. The total lives in the Parser and so adds up over all geometries of
    // the file.
    if (cost > kRepeatBudget - parser.repeatedBytes) {
      // Recomputes where slot i stands: the count takes 4 bytes and each slot before it 4 more.
      parser.Fail(countAt + 4 + 4 * std::size_t{i},
                  "material " + std::to_string(i) + ": repeated materials copy more than 16 MiB of names");
    }
    parser.repeatedBytes += cost;
    resolved[i] = repeated;
  }
  geometry.slots = std::move(slots);
}

// Library versions as the chunk headers encode them since 3.1; older files
// store the version itself, shifted.
std::uint32_t LibraryVersion(std::uint32_t stamp) {
  if ((stamp & 0xFFFF0000u) == 0) return stamp << 8;
  // 0x1803FFFF gives 0x36003: the shift and mask yield 0x6000, adding 0x30000 makes 0x36000, and
  // the low six bits of the upper half add 3. In the older form above, 0x310 simply becomes
  // 0x31000.
  return (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
}

constexpr std::uint32_t kTextured = 0x04;
constexpr std::uint32_t kPrelit = 0x08;
constexpr std::uint32_t kTextured2 = 0x80;
constexpr std::uint32_t kNative = 0x01000000;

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
  // Headers before 3.4 carry three more 4-byte values here; without skipping them, every later
  // array would be read 12 bytes too early.
  if (LibraryVersion(s.stamp) < 0x34000) fields.Take(12, "surface lighting");
  if (flags & kNative) return;
  // Each vertex takes at least its position, so the count is checked first.
  CheckCount(parser, vertexCount, 12, fields.Left(), verticesAt);
  std::uint32_t uvSets = (flags >> 16) & 0xFF;
  // An explicit number in bits 16 to 23 wins. Otherwise the two older flags decide: 0x80 means two
  // sets, 0x04 alone means one. Flags of 0x0002000C give two sets, 0x0000000C gives one.
  if (uvSets == 0) uvSets = (flags & kTextured2) ? 2 : (flags & kTextured) ? 1 : 0;
  std::vector<Rgba> prelit;
  if (flags & kPrelit) {
    // The factor is widened to size_t before multiplying, so a large vertex count cannot wrap in
    // 32 bits and slip past the check in Take.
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
    // Each set is proven to fit before its vector is sized, so the memory used stays in proportion
    // to the file even with many sets declared.
    fields.Take(std::size_t{8} * vertexCount, "texture coordinates");
    set.resize(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
      set[v] = {parser.F32At(at + 8 * std::size_t{v}), parser.F32At(at + 8 * std::size_t{v} + 4)};
    }
  }
  CheckCount(parser, triangleCount, 8, fields.Left(), trianglesAt);
  // The chunk chains are left empty because this function does not know its ancestors;
  // ReadGeometry fills them in after the call.
  places.triangleCount = {trianglesAt, 4, {}};
  places.triangles = {fields.Position(), std::size_t{8} * triangleCount, {}};
  std::vector<std::array<std::uint16_t, 3>> triangles(triangleCount);
  std::vector<std::uint16_t> materials(triangleCount);
  for (std::uint32_t t = 0; t < triangleCount; ++t) {
    const std::size_t at = fields.Position();
    // The file stores the second corner first and puts the material before the third. The words 7,
    // 3, 0, 9 become triangle {3, 7, 9} with material 0. The material index is kept as read,
    // because the Material List comes after this Struct.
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
  // Without positions nothing is moved into the geometry, and ReadGeometry then skips the bin mesh
  // as well.
  if (!hasVertices) return;
  // The earlier check was made before colours, coordinates and triangles used up space, so the
  // count is tested again against what is left before the vector is sized.
  CheckCount(parser, vertexCount, 12, fields.Left(), verticesAt);
  geometry.vertices.resize(vertexCount);
  for (Vec3& vertex : geometry.vertices) vertex = fields.Point("vertices");
  geometry.triangles = std::move(triangles);
  geometry.triangleMaterials = std::move(materials);
  geometry.texCoords = std::move(texCoords);
  geometry.prelit = std::move(prelit);
  // Division again avoids overflow. When the normals do not fit, the vector stays empty rather
  // than partly filled.
  if (hasNormals && fields.Left() / 12 >= vertexCount) {
    geometry.normals.resize(vertexCount);
    for (Vec3& normal : geometry.normals) normal = fields.Point("normals");
  }
  places.meshRead = fields.Position();
}

// The bin mesh of a geometry's Extension: the triangles as the game draws
// them, split by material. Read without failing: a file whose bin mesh is
// damaged was read before bin meshes were, so it is drawn from its triangle
// list instead, and the fault is kept to be told.
constexpr std::size_t kBinMeshHeader = 12;  // u32 flags (0 list, 1 strip), mesh count, index count
constexpr std::uint32_t kBinMeshStrips = 1;

// Returns an empty string on success and otherwise the fault in words. The geometry is changed
// only at the very end, so a fault in a late mesh leaves no half-read triangles behind. The range
// from at to end must already lie inside the file.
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
    if (end - pos < 8) return mesh + "cut short";
    const std::uint32_t count = parser.U32At(pos);
    const std::uint32_t material = parser.U32At(pos + 4);
    pos += 8;
    if (count > (end - pos) / 4) return mesh + std::to_string(count) + " indices run past the chunk";
    // Unlike a vertex index out of range, which drops one triangle, a bad material index rejects
    // the whole bin mesh.
    if (material >= geometry.materials.size()) {
      return mesh + "material " + std::to_string(material) + " of " + std::to_string(geometry.materials.size());
    }
    // Captures pos by reference, so it reads the current mesh's indices only while pos still
    // points at their start; pos moves on after the triangles are added.
    const auto index = [&](std::uint32_t i) { return parser.U32At(pos + 4 * std::size_t{i}); };
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      // An index past the vertices cannot be drawn: that triangle is left out.
      if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
      // Strips repeat an index to join separate runs, which yields triangles without area; these
      // are dropped here, while a list keeps them.
      if (kind == kBinMeshStrips && (a == b || b == c || a == c)) return;
      drawn.push_back({{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)},
                       material});
    };
    if (kind == kBinMeshStrips) {
      // Every other triangle of a strip turns the other way round.
      for (std::uint32_t i = 2; i < count; ++i) {
        // Swapping the first two corners on odd steps keeps one winding for the whole strip.
        // Indices 5, 6, 7, 8 give (5, 6, 7) and then (7, 6, 8).
        if (i % 2 == 0) {
          add(index(i - 2), index(i - 1), index(i));
        } else {
          add(index(i - 1), index(i - 2), index(i));
        }
      }
    } else {
      // Starting at 2 and stepping by 3 forms whole triples only, so with 7 indices two triangles
      // are added and the last index is ignored. Counts below 3 add nothing.
      for (std::uint32_t i = 2; i < count; i += 3) add(index(i - 2), index(i - 1), index(i));
    }
    pos += 4 * std::size_t{count};
  }
  geometry.hasBinMesh = true;
  geometry.binMeshStrips = kind == kBinMeshStrips;
  geometry.drawn = std::move(drawn);
  return {};
}

// The bin mesh chunk among an Extension's children, walked without failing.
void ReadGeometryExtension(Parser& parser, const Chunk& extension, Geometry& geometry) {
  std::size_t pos = extension.body;
  while (extension.end - pos >= kHeaderSize) {
    const std::uint32_t type = parser.U32At(pos);
    const std::uint32_t size = parser.U32At(pos + 4);
    // The loop condition guarantees room for the header, so the subtraction cannot wrap. Passing
    // this test also keeps pos from moving beyond the Extension's end. An overrun is recorded only
    // if the chunk is the bin mesh itself.
    if (size > extension.end - pos - kHeaderSize) {
      if (type == kBinMesh) geometry.binMeshFault = "its size runs past the Extension";
      return;
    }
    if (type == kBinMesh) {
      geometry.binMeshFault = ReadBinMesh(parser, pos + kHeaderSize, pos + kHeaderSize + size, geometry);
      return;
    }
    pos += kHeaderSize + size;
  }
}

// Reads the mesh first and the Material List next, with the Extension held back until both are
// known. Exactly one Material List is required, even for a geometry without a mesh.
Geometry ReadGeometry(Parser& parser, const Chunk& geometry, const Chain& above) {
  Children children(parser, geometry.body, geometry.end);
  Geometry result;
  // The reference stays valid because no other geometry is added while this one is being read.
  GeometryPlaces& places = parser.modelPlaces.geometries.emplace_back();
  places.chunk = geometry.Span();
  {
    // The inner block ends the Struct's Scope, so faults found among the later children are not
    // reported as lying in the Struct.
    const Chunk s = children.Struct();
    Scope scope(parser, s.label);
    ReadMesh(parser, s, result, places);
    // Set after ReadMesh, which assigns these places with empty chains and would wipe out anything
    // stored earlier.
    const Chain chain = Into(Into(above, geometry), s);
    places.triangleCount.chunks = chain;
    places.triangles.chunks = chain;
  }
  bool listed = false;
  std::optional<Chunk> extension;
  while (std::optional<Chunk> c = children.Next()) {
    // Just the first Extension is kept; it may come before the Material List, so it is only
    // remembered here.
    if (c->type == kExtension && !extension) {
      extension = c;
      parser.modelPlaces.geometries.back().extension = c->Span();
    }
    if (c->type != kMaterialList) continue;
    Scope scope(parser, c->label);
    if (listed) parser.Fail(c->header, "a second Material List in one Geometry");
    ReadMaterialList(parser, *c, result, Into(above, geometry));
    listed = true;
  }
  if (!listed) parser.Fail(geometry.end, "no Material List");
  // The bin mesh needs the vertices and the materials both read.
  if (extension && !result.vertices.empty()) ReadGeometryExtension(parser, *extension, result);
  // Covers an absent bin mesh as well as a damaged one. binMeshFault is not touched, so the reason
  // survives beside the fallback.
  if (!result.hasBinMesh) result.drawn = ListTriangles(result);
  return result;
}

std::vector<Geometry> ReadGeometryList(Parser& parser, const Chunk& list, const Chain& above) {
  Children children(parser, list.body, list.end);
  const Chunk countStruct = children.Struct();
  parser.modelPlaces.geometryList = list.Span();
  parser.modelPlaces.geometryListStruct = countStruct.Span();
  Fields fields(parser, countStruct);
  const std::size_t countAt = fields.Position();
  const std::uint32_t count = fields.U32("geometry count");
  // Each geometry needs at least a 12 byte header in the space after the Struct, so this bounds
  // the reserve below. The exact number is enforced while reading and after the loop.
  CheckCount(parser, count, kHeaderSize, children.Left(), countAt);

  std::vector<Geometry> geometries;
  geometries.reserve(count);
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kGeometry) continue;
    Scope scope(parser, c->label);
    if (geometries.size() == count) parser.Fail(c->header, "beyond the count of " + std::to_string(count));
    geometries.push_back(ReadGeometry(parser, *c, Into(above, list)));
  }
  if (geometries.size() < count) {
    parser.Fail(list.end,
                "count " + std::to_string(count) + " but " + std::to_string(geometries.size()) + " Geometry chunks");
  }
  return geometries;
}

// The model must already hold its frames and geometries, since both indices are checked against
// their sizes. They are read unsigned, so a stored -1 becomes a huge number and is refused.
Atomic ReadAtomic(Parser& parser, const Chunk& atomic, const Model& model) {
  Children children(parser, atomic.body, atomic.end);
  Fields fields(parser, children.Struct());
  const std::size_t frameAt = fields.Position();
  Atomic result;
  result.frame = fields.U32("frame index");
  const std::size_t geometryAt = fields.Position();
  result.geometry = fields.U32("geometry index");
  if (result.frame >= model.frames.size()) {
    parser.Fail(frameAt, "frame index " + std::to_string(result.frame) + " out of range (" +
                             std::to_string(model.frames.size()) + " frames)");
  }
  if (result.geometry >= model.geometries.size()) {
    parser.Fail(geometryAt, "geometry index " + std::to_string(result.geometry) + " out of range (" +
                                std::to_string(model.geometries.size()) + " geometries)");
  }
  return result;
}

// What a file is when it is plainly no chunk file at all, by how it begins;
// empty when it is not recognised.
std::string_view ForeignKind(std::string_view bytes) {
  const auto begins = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  static constexpr struct {
    std::string_view magic, kind;
  } kKinds[] = {
      {"\x89PNG", "a PNG image"},        {"\xFF\xD8\xFF", "a JPEG image"}, {"GIF8", "a GIF image"},
      {"DDS ", "a DDS image"},           {"BM", "a BMP image"},            {"PK\x03\x04", "a ZIP archive"},
      {"Rar!", "a RAR archive"},         {"7z\xBC\xAF", "a 7-Zip archive"}, {"VER2", "a model archive (.img)"},
      {"MZ", "a Windows program"},
  };
  // Signatures are tried before the text test, because some of them, such as "GIF8" or "Rar!", are
  // printable text themselves.
  for (const auto& k : kKinds) {
    if (begins(k.magic)) return k.kind;
  }
  // A settings file or a list such as vehicles.ide: nothing but text.
  const std::string_view start = bytes.substr(0, 64);
  const bool text = !start.empty() && std::all_of(start.begin(), start.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as text so that non-ASCII encodings pass, while a zero or other
    // control byte in the first 64 rules text out.
    return b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7F) || b >= 0x80;
  });
  return text ? "a text file" : std::string_view();
}

std::string_view KindWord(std::uint32_t type) { return type == kClump ? "a model file" : "a texture dictionary"; }

// The single top-level chunk; bytes after it are not ours to judge. A file
// of another kind is named as such before its first bytes are read as a chunk.
Chunk Root(Parser& parser, std::uint32_t type) {
  // Files under four bytes skip this guess and fail in Next below with the plain header message,
  // or as empty. A type that differs but is not recognised also falls through, to be reported by
  // its chunk label.
  if (parser.Size() >= 4 && parser.U32At(0) != type) {
    const std::uint32_t found = parser.U32At(0);
    std::string_view kind = ForeignKind(parser.Bytes(0, parser.Size()));
    if (kind.empty() && (found == kClump || found == kTextureDictionary)) kind = KindWord(found);
    // Thrown directly rather than through Fail, since an offset and path would mean nothing for a
    // file of another kind.
    if (!kind.empty()) throw Failure{parser.File() + ": this is " + std::string(kind) + ", not " + std::string(KindWord(type))};
  }
  Children top(parser, 0, parser.Size(), "the file");
  std::optional<Chunk> root = top.Next();
  if (!root) parser.Fail(0, "the file is empty");
  if (root->type != type) {
    parser.Fail(0, "first chunk is " + root->label + ", not a " + std::string(Name(type)));
  }
  return *root;
}

// Frame List and Geometry List must each occur exactly once, in either order, and both before the
// first Atomic. Atomics may be absent, and other chunks are stepped over.
Model ParseModel(Parser& parser) {
  const Chunk clump = Root(parser, kClump);
  Scope root(parser, clump.label);
  Children children(parser, clump.body, clump.end);
  parser.modelPlaces.clump = clump.Span();
  parser.modelPlaces.clumpStruct = children.Struct().Span();
  Model model;
  bool haveFrames = false;
  bool haveGeometries = false;
  while (std::optional<Chunk> c = children.Next()) {
    Scope scope(parser, c->label);
    switch (c->type) {
      case kFrameList:
        if (haveFrames) parser.Fail(c->header, "a second Frame List");
        model.frames = ReadFrameList(parser, *c, {clump.header});
        haveFrames = true;
        break;
      case kGeometryList:
        if (haveGeometries) parser.Fail(c->header, "a second Geometry List");
        model.geometries = ReadGeometryList(parser, *c, {clump.header});
        haveGeometries = true;
        break;
      case kAtomic:
        // Its indices can only be checked against lists already read.
        if (!haveFrames) parser.Fail(c->header, "no Frame List before it");
        if (!haveGeometries) parser.Fail(c->header, "no Geometry List before it");
        model.atomics.push_back(ReadAtomic(parser, *c, model));
        parser.modelPlaces.atomics.push_back(c->Span());
        break;
      default:
        break;
    }
  }
  if (!haveFrames) parser.Fail(clump.end, "no Frame List");
  if (!haveGeometries) parser.Fail(clump.end, "no Geometry List");
  return model;
}

// The number of Texture Native chunks must match the 16-bit count exactly; other chunks among them
// are ignored and do not count.
Dictionary ParseDictionary(Parser& parser) {
  const Chunk root = Root(parser, kTextureDictionary);
  Scope rootScope(parser, root.label);
  Children children(parser, root.body, root.end);
  const Chunk countStruct = children.Struct();
  Fields fields(parser, countStruct);
  const std::size_t countAt = fields.Position();
  const std::uint16_t count = fields.U16("texture count");
  DictionaryPlaces& places = parser.dictionaryPlaces;
  places.count = {countAt, 2, {root.header, countStruct.header}};
  places.stamp = root.stamp;
  // An empty range just after the count's Struct, moved behind each texture as it is read, so it
  // ends up after the last one or stays here for an empty dictionary.
  places.moreTextures = {countStruct.end, 0, {root.header}};
  CheckCount(parser, count, kHeaderSize, children.Left(), countAt);

  Dictionary dictionary;
  dictionary.textures.reserve(count);
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kTextureNative) continue;
    Scope scope(parser, c->label);
    if (dictionary.textures.size() == count) parser.Fail(c->header, "beyond the count of " + std::to_string(count));
    Children native(parser, c->body, c->end);
    const Chunk nativeStruct = native.Struct();
    Fields header(parser, nativeStruct);
    // Steps over the fields before the name; the Take that follows proves the fixed-size name
    // field is present, and UpToNul then cuts it at its terminator.
    header.Take(kNativeNameAt, "platform and filter flags");
    dictionary.textures.push_back(UpToNul(header.Take(kNativeNameBytes, "texture name")));
    const Chain chain{root.header, c->header, nativeStruct.header};
    // Pushed together with the name, so places.textures and dictionary.textures share an index.
    // The first range is the whole native Struct, the second just the name field.
    places.textures.push_back({{nativeStruct.body, nativeStruct.end - nativeStruct.body, chain},
                               {nativeStruct.body + kNativeNameAt, kNativeNameBytes, chain},
                               parser.U32At(nativeStruct.body + kNativePlatformAt)});
    places.moreTextures = {c->end, 0, {root.header}};
  }
  if (dictionary.textures.size() < count) {
    parser.Fail(root.end, "count " + std::to_string(count) + " but " + std::to_string(dictionary.textures.size()) +
                              " Texture Native chunks");
  }
  return dictionary;
}

// Common frame of the public functions. Only Failure is turned into a ReadError; another
// exception, such as a failed allocation, passes on to the caller.
template <typename T, typename Parse, typename Places>
std::variant<T, ReadError> Run(std::string_view bytes, std::string_view name, Parse parse, Places* places = nullptr) {
  if (std::string refused = SizeRefusal(bytes.size(), name); !refused.empty()) return ReadError{refused};
  try {
    Parser parser(bytes, name);
    T read = parse(parser);
    if constexpr (std::is_same_v<Places, ModelPlaces>) {
      // Reached only after parse has returned, so on a fault or a refused size the caller's places
      // keep what they held before.
      if (places) *places = std::move(parser.modelPlaces);
    } else {
      if (places) *places = std::move(parser.dictionaryPlaces);
    }
    return read;
  } catch (const Failure& failure) {
    return ReadError{failure.message};
  }
}

}  // namespace

std::string SizeRefusal(std::uint64_t size, std::string_view displayName) {
  if (size <= kMaxFileBytes) return {};
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // Rounds up to whole MiB, so 10 MiB and one byte is told as 11 and the size shown is not
  // understated.
  return std::string(displayName) + ": " + std::to_string((size + kMiB - 1) / kMiB) +
         " MB, more than a model file or " + "texture dictionary can be (" + std::to_string(kMaxFileBytes / kMiB) +
         " MB at most); not read";
}

ModelResult ReadModel(std::string_view bytes, std::string_view displayName) {
  // The cast gives the null pointer a type from which Run deduces Places, which a bare nullptr
  // could not do.
  return Run<Model>(bytes, displayName, ParseModel, static_cast<ModelPlaces*>(nullptr));
}

DictionaryResult ReadDictionary(std::string_view bytes, std::string_view displayName) {
  return Run<Dictionary>(bytes, displayName, ParseDictionary, static_cast<DictionaryPlaces*>(nullptr));
}

ModelResult ReadModel(std::string_view bytes, std::string_view displayName, ModelPlaces& places) {
  return Run<Model>(bytes, displayName, ParseModel, &places);
}

DictionaryResult ReadDictionary(std::string_view bytes, std::string_view displayName, DictionaryPlaces& places) {
  return Run<Dictionary>(bytes, displayName, ParseDictionary, &places);
}

}  // namespace modelfile
