#include "modelfile/edit.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "modelfile/chunks.hpp"
#include "modelfile/reader.hpp"
#include "text/text.hpp"

namespace modelfile {

namespace {

using namespace chunk;

constexpr std::size_t kTexturedFlagAt = 12;  // a Material Struct: flags, colour, unused word, then this
constexpr std::size_t kNativeNameAt = 8;     // a Texture Native Struct: platform, filter flags, then the name
constexpr std::size_t kNativeNameBytes = 32;
constexpr std::uint32_t kMaxTextureCount = 0xFFFF;  // the dictionary counts its textures in 16 bits

std::uint32_t U32At(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

using text::Hex;

std::string UpToNul(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

std::string ChunkBytes(std::uint32_t type, std::uint32_t stamp, std::string_view body) {
  std::string out;
  PutU32(out, type);
  PutU32(out, static_cast<std::uint32_t>(body.size()));
  PutU32(out, stamp);
  out += body;
  return out;
}

// A chunk's place in the original bytes.
struct Span {
  std::uint32_t type = 0;
  std::uint32_t stamp = 0;
  std::size_t header = 0;
  std::size_t body = 0;
  std::size_t end = 0;  // one past the body
};

std::string_view Body(std::string_view bytes, const Span& span) {
  return bytes.substr(span.body, span.end - span.body);
}

// The chunk at `at`, if a whole one lies between there and `end`.
std::optional<Span> ChunkAt(std::string_view bytes, std::size_t at, std::size_t end) {
  if (end - at < kHeaderSize) return std::nullopt;
  Span span;
  span.type = U32At(bytes, at);
  span.stamp = U32At(bytes, at + 8);
  span.header = at;
  span.body = at + kHeaderSize;
  const std::uint32_t size = U32At(bytes, at + 4);
  if (size > end - span.body) return std::nullopt;
  span.end = span.body + size;
  return span;
}

// The direct children of one chunk, in file order. The walk ends at the first
// bytes that are no whole chunk; the editors only walk bodies that the reader
// has walked already, where that is the body's end.
class Children {
 public:
  Children(std::string_view bytes, const Span& parent) : bytes_(bytes), pos_(parent.body), end_(parent.end) {}

  std::optional<Span> Next() {
    std::optional<Span> span = ChunkAt(bytes_, pos_, end_);
    if (span) pos_ = span->end;
    return span;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_;
  std::size_t end_;
};

// The Struct a container opens with, if it holds at least `least` bytes.
std::optional<Span> LeadingStruct(std::string_view bytes, const Span& parent, std::size_t least) {
  std::optional<Span> first = Children(bytes, parent).Next();
  if (!first || first->type != kStruct || first->end - first->body < least) return std::nullopt;
  return first;
}

std::optional<Span> FirstChild(std::string_view bytes, const Span& parent, std::uint32_t type) {
  Children children(bytes, parent);
  while (std::optional<Span> c = children.Next()) {
    if (c->type == type) return c;
  }
  return std::nullopt;
}

// A chunk of the original file with an edit inside it. Its body is either
// written anew whole (a leaf), or is the original body in which opened
// children are written as nodes of their own and new chunks are inserted;
// every other byte, chunk or not, is copied as it is. Only chunks on the way
// to an edit are opened, so the tree stays as small as the edit however many
// chunks the file holds.
struct Node {
  Span span;
  std::optional<std::string> body;
  std::vector<Node> opened;  // in file order
  // Whole chunks, each with the offset in the original body it goes before;
  // in file order, and in the order given where they share an offset.
  std::vector<std::pair<std::size_t, std::string>> inserted;

  Node& Open(const Span& child) {
    auto at = std::lower_bound(opened.begin(), opened.end(), child.header,
                               [](const Node& node, std::size_t header) { return node.span.header < header; });
    if (at == opened.end() || at->span.header != child.header) at = opened.insert(at, Node{child, {}, {}, {}});
    return *at;
  }

  void Insert(std::size_t at, std::string chunk) {
    auto after = std::upper_bound(inserted.begin(), inserted.end(), at,
                                  [](std::size_t offset, const auto& entry) { return offset < entry.first; });
    inserted.insert(after, {at, std::move(chunk)});
  }

  bool Changed() const {
    return body || !inserted.empty() ||
           std::any_of(opened.begin(), opened.end(), [](const Node& child) { return child.Changed(); });
  }

  std::uint64_t Length() const { return Changed() ? kHeaderSize + BodySize() : span.end - span.header; }

  std::uint64_t BodySize() const {
    if (body) return body->size();
    std::uint64_t size = span.end - span.body;
    for (const auto& entry : inserted) size += entry.second.size();
    for (const Node& child : opened) size = size - (child.span.end - child.span.header) + child.Length();
    return size;
  }

  // The caller has checked that every size fits its 32 bits.
  void Write(std::string_view original, std::string& out) const {
    if (!Changed()) {
      out.append(original.substr(span.header, span.end - span.header));
      return;
    }
    PutU32(out, span.type);
    PutU32(out, static_cast<std::uint32_t>(BodySize()));
    PutU32(out, span.stamp);
    if (body) {
      out += *body;
      return;
    }
    std::size_t pos = span.body;
    auto child = opened.begin();
    auto insert = inserted.begin();
    while (child != opened.end() || insert != inserted.end()) {
      // A chunk inserted at a child's offset goes before that child.
      const bool inserting = insert != inserted.end() && (child == opened.end() || insert->first <= child->span.header);
      const std::size_t at = inserting ? insert->first : child->span.header;
      out.append(original.substr(pos, at - pos));
      pos = at;
      if (inserting) {
        out += insert->second;
        ++insert;
      } else {
        child->Write(original, out);
        pos = child->span.end;
        ++child;
      }
    }
    out.append(original.substr(pos, span.end - pos));
  }
};

std::optional<Node> RootNode(std::string_view bytes) {
  std::optional<Span> root = ChunkAt(bytes, 0, bytes.size());
  if (!root) return std::nullopt;
  return Node{*root, {}, {}, {}};
}

// The editors walk only what the reader has walked and accepted, so the
// chunks they look for are there; should the two ever part, the file is left
// alone rather than edited in part. Each walk returns false then.
ReadError NotAsRead(const std::string& file) {
  return ReadError{file + ": the file is not laid out as it read; not edited"};
}

// The file's bytes with the edits in `root`; bytes after the root chunk are
// kept. A result larger than the reader takes is refused rather than written.
std::variant<std::string, ReadError> Written(std::string_view bytes, const Node& root, const std::string& file,
                                             const char* kind) {
  const std::uint64_t total = root.Length() + (bytes.size() - root.span.end);
  if (total > kMaxFileBytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return ReadError{file + ": the edit would make the file " + std::to_string((total + kMiB - 1) / kMiB) +
                     " MB, more than " + kind + " can be (" + std::to_string(kMaxFileBytes / kMiB) +
                     " MB at most); not edited"};
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(total));
  root.Write(bytes, out);
  out.append(bytes.substr(root.span.end));
  return out;
}

// Why `name` cannot be written where the game keeps at most `limit` bytes of
// it, or "" when it can.
std::string NameFault(const std::string& name, std::size_t limit, const char* what) {
  if (name.empty()) return std::string("a ") + what + " cannot be empty";
  if (name.find('\0') != std::string::npos) return std::string("a ") + what + " cannot hold a NUL byte";
  if (name.size() > limit) {
    return text::Quote(name) + " is " + std::to_string(name.size()) + " bytes, longer than the " + std::to_string(limit) +
           " a " + what + " can hold";
  }
  return {};
}

// A texture name as the files write a String: NUL-terminated, padded with
// NULs to a multiple of four bytes.
std::string StringBody(const std::string& text) {
  std::string body = text;
  body.resize((text.size() / 4 + 1) * 4, '\0');
  return body;
}

// --- The model file ---

// The ordinal among the geometry's Material chunks of the chunk that slot
// `slot` reads from: a repeat is followed back to the slot that holds one.
std::uint32_t MaterialChunkOf(const Geometry& geometry, std::uint32_t slot) {
  const auto fresh = [&](std::uint32_t i) { return i >= geometry.slots.size() || geometry.slots[i] < 0; };
  while (!fresh(slot)) slot = static_cast<std::uint32_t>(geometry.slots[slot]);
  std::uint32_t ordinal = 0;
  for (std::uint32_t i = 0; i < slot; ++i) ordinal += fresh(i) ? 1 : 0;
  return ordinal;
}

// Checks the edits against the model as read; "" when they can be made.
std::string ModelEditFault(const Model& model, const ModelEdits& edits) {
  std::vector<std::uint32_t> renamed;
  for (const FrameRename& rename : edits.renames) {
    const std::string frame = "frame " + std::to_string(rename.frame) + ": ";
    if (rename.frame >= model.frames.size()) {
      return frame + "no such frame (" + std::to_string(model.frames.size()) + " frames)";
    }
    if (std::string fault = NameFault(rename.name, kMaxNodeNameBytes, "node name"); !fault.empty()) {
      return frame + fault;
    }
    if (std::find(renamed.begin(), renamed.end(), rename.frame) != renamed.end()) return frame + "renamed twice";
    renamed.push_back(rename.frame);
  }
  std::vector<std::string> swapped;
  for (const TextureSwap& swap : edits.textures) {
    const std::string texture = "texture " + text::Quote(swap.from) + ": ";
    // An untextured material reads as the empty name, but has no name to swap.
    if (swap.from.empty()) return texture + "a swap needs the name it replaces";
    if (std::string fault = NameFault(swap.to, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
      return texture + fault;
    }
    const bool used = std::any_of(model.geometries.begin(), model.geometries.end(), [&](const Geometry& g) {
      return std::any_of(g.materials.begin(), g.materials.end(),
                         [&](const Material& m) { return m.texture == swap.from; });
    });
    if (!used) return texture + "no material uses it";
    if (std::find(swapped.begin(), swapped.end(), swap.from) != swapped.end()) return texture + "swapped twice";
    swapped.push_back(swap.from);
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> chunks;  // (geometry, Material chunk) -> texture
  for (const ModelEdits::MaterialTexture& edit : edits.materials) {
    std::string where = "geometry " + std::to_string(edit.geometry) + ": ";
    if (edit.geometry >= model.geometries.size()) {
      return where + "no such geometry (" + std::to_string(model.geometries.size()) + " geometries)";
    }
    const Geometry& geometry = model.geometries[edit.geometry];
    where += "material " + std::to_string(edit.material) + ": ";
    if (edit.material >= geometry.materials.size()) {
      return where + "no such material (" + std::to_string(geometry.materials.size()) + " materials)";
    }
    if (std::string fault = NameFault(edit.texture, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
      return where + fault;
    }
    const std::string& current = geometry.materials[edit.material].texture;
    if (current.empty()) return where + "untextured, so it has no texture name to change";
    const auto swap = std::find_if(edits.textures.begin(), edits.textures.end(),
                                   [&](const TextureSwap& s) { return s.from == current; });
    if (swap != edits.textures.end() && swap->to != edit.texture) {
      return where + "the swap of texture " + text::Quote(current) + " changes it too";
    }
    const auto [at, fresh] = chunks.emplace(std::pair{edit.geometry, MaterialChunkOf(geometry, edit.material)}, edit.texture);
    if (!fresh && at->second != edit.texture) return where + "given two textures";
  }
  return {};
}

// The n-th Extension of the Frame List belongs to the n-th frame. A frame
// whose Extension holds no name is given a Node Name at its end; frames past
// the last Extension (a list may stop short) get Extensions of their own,
// empty ones for the frames between that are not renamed.
bool RenameFrames(std::string_view bytes, Node& root, std::vector<FrameRename> renames) {
  if (renames.empty()) return true;
  std::sort(renames.begin(), renames.end(),
            [](const FrameRename& a, const FrameRename& b) { return a.frame < b.frame; });
  const std::optional<Span> found = FirstChild(bytes, root.span, kFrameList);
  if (!found) return false;
  const Span frameList = *found;
  const std::optional<Span> frameStruct = LeadingStruct(bytes, frameList, 0);
  if (!frameStruct) return false;
  std::vector<Span> extensions;
  std::size_t extensionsEnd = frameStruct->end;  // while no Extension follows the Struct
  Children children(bytes, frameList);
  while (std::optional<Span> c = children.Next()) {
    if (c->type != kExtension) continue;
    extensions.push_back(*c);
    extensionsEnd = c->end;
  }
  std::size_t nextMissing = extensions.size();
  for (const FrameRename& rename : renames) {
    if (rename.frame < extensions.size()) {
      const Span& extension = extensions[rename.frame];
      const std::optional<Span> name = FirstChild(bytes, extension, kNodeName);
      if (name && Body(bytes, *name) == rename.name) continue;
      Node& node = root.Open(frameList).Open(extension);
      if (name) {
        node.Open(*name).body = rename.name;
      } else {
        node.Insert(extension.end, ChunkBytes(kNodeName, extension.stamp, rename.name));
      }
      continue;
    }
    Node& list = root.Open(frameList);
    for (; nextMissing < rename.frame; ++nextMissing) {
      list.Insert(extensionsEnd, ChunkBytes(kExtension, frameList.stamp, {}));
    }
    list.Insert(extensionsEnd,
                ChunkBytes(kExtension, frameList.stamp, ChunkBytes(kNodeName, frameList.stamp, rename.name)));
    ++nextMissing;
  }
  return true;
}

// Walks the materials as the reader does: every Material of the one Material
// List of every Geometry in the Geometry List; a textured one's name is the
// first String of its first Texture.
bool SwapTextures(std::string_view bytes, Node& root, const Model& model, const ModelEdits& edits) {
  const std::vector<TextureSwap>& swaps = edits.textures;
  if (swaps.empty() && edits.materials.empty()) return true;
  std::map<std::string, std::string> to;
  for (const TextureSwap& swap : swaps) to[swap.from] = swap.to;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> given;  // (geometry, Material chunk) -> texture
  for (const ModelEdits::MaterialTexture& edit : edits.materials) {
    given[{edit.geometry, MaterialChunkOf(model.geometries[edit.geometry], edit.material)}] = edit.texture;
  }
  std::uint32_t geometryIndex = 0;
  const std::optional<Span> geometryList = FirstChild(bytes, root.span, kGeometryList);
  if (!geometryList) return false;
  Children geometries(bytes, *geometryList);
  while (std::optional<Span> geometry = geometries.Next()) {
    if (geometry->type != kGeometry) continue;
    const std::uint32_t geometryAt = geometryIndex++;
    const std::optional<Span> materialList = FirstChild(bytes, *geometry, kMaterialList);
    if (!materialList) return false;
    Children materials(bytes, *materialList);
    std::uint32_t materialIndex = 0;
    while (std::optional<Span> material = materials.Next()) {
      if (material->type != kMaterial) continue;
      const auto edited = given.find({geometryAt, materialIndex++});
      const std::optional<Span> materialStruct = LeadingStruct(bytes, *material, kTexturedFlagAt + 4);
      if (!materialStruct) return false;
      if (U32At(bytes, materialStruct->body + kTexturedFlagAt) == 0) continue;
      const std::optional<Span> texture = FirstChild(bytes, *material, kTexture);
      if (!texture) continue;
      const std::optional<Span> name = FirstChild(bytes, *texture, kString);
      if (!name) continue;
      const std::string current = UpToNul(Body(bytes, *name));
      const auto swap = to.find(current);
      const std::string* wanted = edited != given.end() ? &edited->second : swap != to.end() ? &swap->second : nullptr;
      if (!wanted || *wanted == current) continue;
      root.Open(*geometryList).Open(*geometry).Open(*materialList).Open(*material).Open(*texture).Open(*name).body =
          StringBody(*wanted);
    }
  }
  return true;
}

// --- The texture dictionary ---

struct NewNative {
  std::string name;
  std::uint32_t platform = 0;
};

// Reads a caller's Texture Native as the dictionary reader would read it;
// a non-empty string says why it cannot be added.
std::string NativeFault(std::string_view native, NewNative& read) {
  if (native.size() < kHeaderSize) return std::to_string(native.size()) + " bytes, fewer than a chunk header";
  const std::uint32_t type = U32At(native, 0);
  if (type != kTextureNative) {
    const std::string_view known = Name(type);
    return (known.empty() ? "chunk " + Hex(type) : std::string(known)) + ", not a Texture Native";
  }
  const std::uint32_t size = U32At(native, 4);
  if (size != native.size() - kHeaderSize) {
    return "its header gives " + std::to_string(size) + " body bytes, but " +
           std::to_string(native.size() - kHeaderSize) + " follow";
  }
  const Span whole{type, U32At(native, 8), 0, kHeaderSize, native.size()};
  const std::optional<Span> first = LeadingStruct(native, whole, kNativeNameAt + kNativeNameBytes);
  if (!first) return "no Struct with its platform, flags and name first";
  read.platform = U32At(native, first->body);
  read.name = UpToNul(native.substr(first->body + kNativeNameAt, kNativeNameBytes));
  if (std::string fault = NameFault(read.name, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
    return "its name: " + fault;
  }
  return {};
}

// The first texture's platform, none in an empty dictionary.
std::optional<std::uint32_t> FirstPlatform(std::string_view bytes, const Span& root) {
  const std::optional<Span> native = FirstChild(bytes, root, kTextureNative);
  if (!native) return std::nullopt;
  const std::optional<Span> nativeStruct = LeadingStruct(bytes, *native, 4);
  if (!nativeStruct) return std::nullopt;
  return U32At(bytes, nativeStruct->body);
}

std::string DictionaryEditFault(std::string_view bytes, const Span& root, const Dictionary& dictionary,
                                const DictionaryEdits& edits) {
  std::map<std::string, std::string> renamed;
  for (const TextureRename& rename : edits.renames) {
    const std::string texture = "texture " + text::Quote(rename.from) + ": ";
    if (std::find(dictionary.textures.begin(), dictionary.textures.end(), rename.from) == dictionary.textures.end()) {
      return texture + "not in the dictionary";
    }
    if (std::string fault = NameFault(rename.to, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
      return texture + fault;
    }
    if (!renamed.emplace(rename.from, rename.to).second) return texture + "renamed twice";
  }

  std::optional<std::uint32_t> platform = FirstPlatform(bytes, root);
  std::vector<std::string> added;
  for (std::size_t i = 0; i < edits.addNatives.size(); ++i) {
    const std::string which = "added texture " + std::to_string(i) + ": ";
    NewNative native;
    if (std::string fault = NativeFault(edits.addNatives[i], native); !fault.empty()) return which + fault;
    if (!platform) platform = native.platform;
    if (native.platform != *platform) {
      return which + text::Quote(native.name) + " is for platform " + Hex(native.platform) +
             ", the dictionary's textures for " + Hex(*platform);
    }
    added.push_back(native.name);
  }
  const std::size_t count = dictionary.textures.size() + added.size();
  if (count > kMaxTextureCount) {
    return std::to_string(count) + " textures, more than the " + std::to_string(kMaxTextureCount) +
           " a dictionary can count";
  }

  // A name the edit writes must not end up on two textures: the game would
  // only ever find the first of them.
  std::map<std::string, std::size_t> held;
  for (const std::string& name : dictionary.textures) {
    const auto rename = renamed.find(name);
    ++held[rename == renamed.end() ? name : rename->second];
  }
  for (const std::string& name : added) ++held[name];
  for (const auto& [from, to] : renamed) {
    if (from != to && held[to] > 1) {
      return "texture " + text::Quote(from) + ": renaming it " + text::Quote(to) + " would leave two textures of that name";
    }
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (held[added[i]] > 1) {
      return "added texture " + std::to_string(i) + ": " + text::Quote(added[i]) + " would be in the dictionary twice";
    }
  }
  return {};
}

bool ApplyDictionaryEdits(std::string_view bytes, Node& root, const DictionaryEdits& edits) {
  std::map<std::string, std::string> renamed;
  for (const TextureRename& rename : edits.renames) renamed.emplace(rename.from, rename.to);
  const std::optional<Span> found = LeadingStruct(bytes, root.span, 2);
  if (!found) return false;
  const Span countStruct = *found;
  if (!edits.addNatives.empty()) {
    std::string body(Body(bytes, countStruct));
    const std::uint32_t count = (static_cast<unsigned char>(body[0]) | static_cast<unsigned char>(body[1]) << 8) +
                                static_cast<std::uint32_t>(edits.addNatives.size());
    body[0] = static_cast<char>(count & 0xFF);
    body[1] = static_cast<char>(count >> 8);
    root.Open(countStruct).body = std::move(body);
  }
  std::size_t afterLast = countStruct.end;
  Children children(bytes, root.span);
  children.Next();  // the Struct
  while (std::optional<Span> native = children.Next()) {
    if (native->type != kTextureNative) continue;
    afterLast = native->end;
    const std::optional<Span> found = LeadingStruct(bytes, *native, kNativeNameAt + kNativeNameBytes);
    if (!found) return false;
    const Span& nativeStruct = *found;
    const std::string name = UpToNul(bytes.substr(nativeStruct.body + kNativeNameAt, kNativeNameBytes));
    const auto rename = renamed.find(name);
    if (rename == renamed.end() || rename->second == name) continue;
    std::string body(Body(bytes, nativeStruct));
    std::string field = rename->second;
    field.resize(kNativeNameBytes, '\0');
    body.replace(kNativeNameAt, kNativeNameBytes, field);
    root.Open(*native).Open(nativeStruct).body = std::move(body);
  }
  for (const std::string& native : edits.addNatives) root.Insert(afterLast, native);
  return true;
}

}  // namespace

EditResult EditModel(std::string_view bytes, std::string_view displayName, const ModelEdits& edits) {
  const ModelResult read = ReadModel(bytes, displayName);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  const std::string file(displayName);
  if (std::string fault = ModelEditFault(std::get<Model>(read), edits); !fault.empty()) {
    return ReadError{file + ": " + fault + "; not edited"};
  }
  std::optional<Node> root = RootNode(bytes);
  if (!root || !RenameFrames(bytes, *root, edits.renames) ||
      !SwapTextures(bytes, *root, std::get<Model>(read), edits)) {
    return NotAsRead(file);
  }
  if (!root->Changed()) return std::string(bytes);
  EditResult written = Written(bytes, *root, file, "a model file");
  if (const auto* out = std::get_if<std::string>(&written)) {
    // Never hand out a file the tools themselves would refuse.
    const ModelResult again = ReadModel(*out, displayName);
    if (const auto* error = std::get_if<ReadError>(&again)) {
      return ReadError{file + ": the edited file would not read back (" + error->message + "); not edited"};
    }
  }
  return written;
}

EditResult EditDictionary(std::string_view bytes, std::string_view displayName, const DictionaryEdits& edits) {
  const DictionaryResult read = ReadDictionary(bytes, displayName);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  const std::string file(displayName);
  std::optional<Node> root = RootNode(bytes);
  if (!root) return NotAsRead(file);
  if (std::string fault = DictionaryEditFault(bytes, root->span, std::get<Dictionary>(read), edits); !fault.empty()) {
    return ReadError{file + ": " + fault + "; not edited"};
  }
  if (!ApplyDictionaryEdits(bytes, *root, edits)) return NotAsRead(file);
  if (!root->Changed()) return std::string(bytes);
  EditResult written = Written(bytes, *root, file, "a texture dictionary");
  if (const auto* out = std::get_if<std::string>(&written)) {
    const DictionaryResult again = ReadDictionary(*out, displayName);
    if (const auto* error = std::get_if<ReadError>(&again)) {
      return ReadError{file + ": the edited file would not read back (" + error->message + "); not edited"};
    }
  }
  return written;
}

std::optional<std::string_view> NativeTextureStruct(std::string_view bytes, std::string_view name) {
  if (!std::holds_alternative<Dictionary>(ReadDictionary(bytes, ""))) return std::nullopt;
  const std::optional<Span> root = ChunkAt(bytes, 0, bytes.size());
  if (!root) return std::nullopt;
  Children children(bytes, *root);
  while (std::optional<Span> native = children.Next()) {
    if (native->type != kTextureNative) continue;
    const std::optional<Span> nativeStruct = LeadingStruct(bytes, *native, kNativeNameAt + kNativeNameBytes);
    if (nativeStruct && UpToNul(bytes.substr(nativeStruct->body + kNativeNameAt, kNativeNameBytes)) == name) {
      return Body(bytes, *nativeStruct);
    }
  }
  return std::nullopt;
}

DictionaryFormatResult DictionaryPlatform(std::string_view bytes, std::string_view displayName) {
  const DictionaryResult read = ReadDictionary(bytes, displayName);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  const std::optional<Span> root = ChunkAt(bytes, 0, bytes.size());
  if (!root) return NotAsRead(std::string(displayName));
  return DictionaryFormat{root->stamp, FirstPlatform(bytes, *root)};
}

}  // namespace modelfile
