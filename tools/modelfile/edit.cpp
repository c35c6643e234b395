/*
 * Turns requested renames, swaps and additions into byte splices over a file already read, and
 * gives back the new bytes or the reason nothing was edited. Each edit first runs a fault check,
 * which returns the first objection in words, and then a pass that makes the splices and relies on
 * that check for its indices and limits. Written drops the splices that change nothing, checks the
 * size and applies the rest together, so no edit sees another's result. The places are offsets, so
 * they hold only for the very bytes they were read from. The overloads that take just bytes do the
 * reading themselves and read a changed result back before returning it.
 */
#include "modelfile/edit.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "modelfile/chunks.hpp"
#include "modelfile/places.hpp"
#include "modelfile/reader.hpp"
#include "text/bytes.hpp"
#include "text/text.hpp"

namespace modelfile {

namespace {

using namespace chunk;
using text::binary::U16At;
using text::binary::U32At;
using text::binary::UpToNul;
using text::Hex;

constexpr std::uint32_t kMaxTextureCount = 0xFFFF;  // the dictionary counts its textures in 16 bits

// The editors splice only places the reader has noted in a file it accepted;
// should the two ever part, the file is left alone rather than edited in part.
ReadError NotAsRead(const std::string& file) {
  return ReadError{file + ": the file is not laid out as it read; not edited"};
}

// The file with the splices made; the very same bytes when none changes a
// byte. A result larger than the reader takes is refused rather than written.
EditResult Written(std::string_view bytes, std::vector<Splice> splices, const std::string& file, const char* kind) {
  // A splice whose new bytes equal the old ones is dropped. An insertion has an empty place, so it
  // stays unless it inserts nothing.
  splices.erase(std::remove_if(splices.begin(), splices.end(),
                               [&](const Splice& s) { return At(bytes, s.place) == s.bytes; }),
                splices.end());
  if (splices.empty()) return std::string(bytes);
  // Added as signed numbers because an edit can shrink the file: 1000 bytes with a growth of -4
  // give 996.
  const std::uint64_t total = static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes.size()) + SplicedGrowth(splices));
  if (total > kMaxFileBytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // Rounded up, so that a file one byte over the limit is reported as 65 MB and not as 64 MB,
    // more than 64.
    return ReadError{file + ": the edit would make the file " + std::to_string((total + kMiB - 1) / kMiB) +
                     " MB, more than " + kind + " can be (" + std::to_string(kMaxFileBytes / kMiB) +
                     " MB at most); not edited"};
  }
  return Spliced(bytes, std::move(splices));
}

// --- The model file ---

// The ordinal among the geometry's Material chunks of the chunk that slot
// `slot` reads from: a repeat is followed back to the slot that holds one.
std::uint32_t MaterialChunkOf(const Geometry& geometry, std::uint32_t slot) {
  // A negative entry, or a slot past the end of `slots`, has a Material chunk of its own; another
  // entry is the index of the slot it repeats. With slots {-1, 0, -1, 2}, slot 3 leads back to
  // slot 2, and one of the slots before that is fresh, so the ordinal is 1. The walk ends because
  // a repeat names an earlier slot.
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
    if (std::string fault = NameFaultWords(rename.name, kMaxNodeNameBytes, "node name"); !fault.empty()) {
      return frame + fault;
    }
    // Refused even when both give the same name: RenameFrames makes a splice for each rename, and
    // for a frame past the last Extension the second would add one Extension too many.
    if (std::find(renamed.begin(), renamed.end(), rename.frame) != renamed.end()) return frame + "renamed twice";
    renamed.push_back(rename.frame);
  }
  std::vector<std::string> swapped;
  for (const TextureSwap& swap : edits.textures) {
    const std::string texture = "texture " + text::Quote(swap.from) + ": ";
    // An untextured material reads as the empty name, but has no name to swap.
    if (swap.from.empty()) return texture + "a swap needs the name it replaces";
    if (std::string fault = NameFaultWords(swap.to, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
      return texture + fault;
    }
    const bool used = std::any_of(model.geometries.begin(), model.geometries.end(), [&](const Geometry& g) {
      return std::any_of(g.materials.begin(), g.materials.end(),
                         [&](const Material& m) { return m.texture == swap.from; });
    });
    // A swap that matches nothing is an error, so a mistyped name does not pass for an edit that
    // was made.
    if (!used) return texture + "no material uses it";
    if (std::find(swapped.begin(), swapped.end(), swap.from) != swapped.end()) return texture + "swapped twice";
    swapped.push_back(swap.from);
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> chunks;  // (geometry, Material chunk) -> texture
  for (const ModelEdits::MaterialTexture& edit : edits.materials) {
    std::string where = "geometry " + std::to_string(edit.geometry) + ": ";
    // Retexture indexes the geometries and their materials by these numbers without testing them
    // again, so both range checks must stand here.
    if (edit.geometry >= model.geometries.size()) {
      return where + "no such geometry (" + std::to_string(model.geometries.size()) + " geometries)";
    }
    const Geometry& geometry = model.geometries[edit.geometry];
    where += "material " + std::to_string(edit.material) + ": ";
    if (edit.material >= geometry.materials.size()) {
      return where + "no such material (" + std::to_string(geometry.materials.size()) + " materials)";
    }
    if (std::string fault = NameFaultWords(edit.texture, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
      return where + fault;
    }
    const std::string& current = geometry.materials[edit.material].texture;
    if (current.empty()) return where + "untextured, so it has no texture name to change";
    const auto swap = std::find_if(edits.textures.begin(), edits.textures.end(),
                                   [&](const TextureSwap& s) { return s.from == current; });
    // A swap and a material edit may meet on one chunk if they agree on the name. If they differ,
    // Retexture would let the material edit win and the swap would be only partly carried out.
    if (swap != edits.textures.end() && swap->to != edit.texture) {
      return where + "the swap of texture " + text::Quote(current) + " changes it too";
    }
    // Keyed by chunk and not by slot, as several slots can share a chunk. emplace keeps the first
    // texture given: where slot 1 repeats slot 0, giving both "a" passes, while "a" and "b" are
    // refused.
    const auto [at, fresh] = chunks.emplace(std::pair{edit.geometry, MaterialChunkOf(geometry, edit.material)}, edit.texture);
    if (!fresh && at->second != edit.texture) return where + "given two textures";
  }
  return {};
}

// The n-th Extension of the Frame List belongs to the n-th frame. A frame
// whose Extension holds no name is given a Node Name at its end; frames past
// the last Extension (a list may stop short) get Extensions of their own,
// empty ones for the frames between that are not renamed.
void RenameFrames(const ModelPlaces& places, std::vector<FrameRename> renames, std::vector<Splice>& splices) {
  // New Extensions all go in at the same place, so their order among the splices decides which
  // frame each belongs to. Sorting the renames also lets nextMissing move forward only.
  std::sort(renames.begin(), renames.end(),
            [](const FrameRename& a, const FrameRename& b) { return a.frame < b.frame; });
  // The first frame without an Extension. With 3 noted frames and renames of 3 and 5, frame 3 gets
  // a named Extension, frame 4 an empty one and frame 5 a named one.
  std::size_t nextMissing = places.frames.size();
  const std::uint32_t stamp = places.frameListStamp;
  for (const FrameRename& rename : renames) {
    if (rename.frame < places.frames.size()) {
      const ModelPlaces::FrameName& frame = places.frames[rename.frame];
      // A named frame's place covers the old name, so the bare new name replaces it, without a NUL
      // or padding. Otherwise the name needs a chunk header of its own.
      splices.push_back({frame.name, frame.named ? rename.name : ChunkBytes(kNodeName, frame.stamp, rename.name)});
      continue;
    }
    for (; nextMissing < rename.frame; ++nextMissing) {
      splices.push_back({places.moreFrames, ChunkBytes(kExtension, stamp, {})});
    }
    splices.push_back({places.moreFrames, ChunkBytes(kExtension, stamp, ChunkBytes(kNodeName, stamp, rename.name))});
    ++nextMissing;
  }
}

// Each Material chunk's texture name: the one given for it, else the swap of
// the name it has, matched against the names before the edit.
bool Retexture(std::string_view bytes, const Model& model, const ModelPlaces& places, const ModelEdits& edits,
               std::vector<Splice>& splices) {
  std::map<std::string, std::string> to;
  for (const TextureSwap& swap : edits.textures) to[swap.from] = swap.to;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> given;  // (geometry, Material chunk) -> texture
  // Slots become chunk ordinals here, because the places are noted per Material chunk. Slots that
  // share a chunk fall on one key, with one texture, as ModelEditFault made sure.
  for (const ModelEdits::MaterialTexture& edit : edits.materials) {
    given[{edit.geometry, MaterialChunkOf(model.geometries[edit.geometry], edit.material)}] = edit.texture;
  }
  // Each material edit must have a noted name to replace, or the loop below would pass it over and
  // report success. This comes before the texture splices are made; the caller discards the
  // renames' splices on false.
  for (const auto& [key, texture] : given) {
    if (key.first >= places.textureNames.size() || key.second >= places.textureNames[key.first].size() ||
        !places.textureNames[key.first][key.second]) {
      return false;
    }
  }
  // Goes over chunks and not slots, so a chunk that several slots share is spliced once. A chunk
  // without a noted texture name is skipped.
  for (std::uint32_t g = 0; g < places.textureNames.size(); ++g) {
    for (std::uint32_t m = 0; m < places.textureNames[g].size(); ++m) {
      const std::optional<FileSpan>& name = places.textureNames[g][m];
      if (!name) continue;
      const std::string current = UpToNul(At(bytes, *name));
      const auto edited = given.find({g, m});
      const auto swap = to.find(current);
      const std::string* wanted = edited != given.end() ? &edited->second : swap != to.end() ? &swap->second : nullptr;
      // A name that is already right keeps its bytes, padding included. A new one can change the
      // chunk's length: "abc" takes 4 bytes with its NUL, "abcd" takes 8.
      if (wanted && *wanted != current) splices.push_back({*name, StringBody(*wanted)});
    }
  }
  return true;
}

// --- The texture dictionary ---

struct NewNative {
  std::string name;
  std::uint32_t platform = 0;
};

// Reads a caller's Texture Native as the dictionary reader would: its header,
// then the Struct it opens with; a non-empty string says why it cannot be
// added.
std::string NativeFault(std::string_view native, NewNative& read) {
  // The checks run from the outside in, each making the next one's reads possible: with 12 bytes
  // there, the type and size can be read.
  if (native.size() < kHeaderSize) return std::to_string(native.size()) + " bytes, fewer than a chunk header";
  const std::uint32_t type = U32At(native, 0);
  if (type != kTextureNative) {
    const std::string_view known = Name(type);
    return (known.empty() ? "chunk " + Hex(type) : std::string(known)) + ", not a Texture Native";
  }
  const std::uint32_t size = U32At(native, 4);
  // Must match exactly, since the chunk is copied in as it is and its size tells the reader where
  // the next one starts.
  if (size != native.size() - kHeaderSize) {
    return "its header gives " + std::to_string(size) + " body bytes, but " +
           std::to_string(native.size() - kHeaderSize) + " follow";
  }
  // The Struct must be the first child and hold the platform, flags and name.
  const std::size_t body = 2 * kHeaderSize;
  // The length is tested first, so the reads and the subtraction after it stay in range. The
  // Struct must reach the end of the name field, 8 + 32 = 40 bytes, and fit in what follows the
  // two headers: a 64-byte native has room for exactly 40.
  if (native.size() < body || U32At(native, kHeaderSize) != kStruct ||
      U32At(native, kHeaderSize + 4) > native.size() - body || U32At(native, kHeaderSize + 4) < kNativeMaskAt) {
    return "no Struct with its platform, flags and name first";
  }
  read.platform = U32At(native, body + kNativePlatformAt);
  // A field with no NUL gives all 32 bytes, which the limit of 31 then refuses.
  read.name = UpToNul(native.substr(body + kNativeNameAt, kNativeNameBytes));
  if (std::string fault = NameFaultWords(read.name, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
    return "its name: " + fault;
  }
  return {};
}

// The first texture's platform, none in an empty dictionary.
std::optional<std::uint32_t> FirstPlatform(const DictionaryPlaces& places) {
  if (places.textures.empty()) return std::nullopt;
  return places.textures.front().platform;
}

// Checks each rename alone, then each added texture alone, then the count and the names as they
// would stand with the whole edit made.
std::string DictionaryEditFault(const DictionaryPlaces& places, const Dictionary& dictionary,
                                const DictionaryEdits& edits) {
  std::map<std::string, std::string> renamed;
  for (const TextureRename& rename : edits.renames) {
    const std::string texture = "texture " + text::Quote(rename.from) + ": ";
    // Names match exactly. If several textures share `from`, the rename applies to all of them,
    // and the count of names below then refuses a new name for them.
    if (std::find(dictionary.textures.begin(), dictionary.textures.end(), rename.from) == dictionary.textures.end()) {
      return texture + "not in the dictionary";
    }
    if (std::string fault = NameFaultWords(rename.to, kMaxTextureNameBytes, "texture name"); !fault.empty()) {
      return texture + fault;
    }
    if (!renamed.emplace(rename.from, rename.to).second) return texture + "renamed twice";
  }

  std::optional<std::uint32_t> platform = FirstPlatform(places);
  std::vector<std::string> added;
  for (std::size_t i = 0; i < edits.addNatives.size(); ++i) {
    const std::string which = "added texture " + std::to_string(i) + ": ";
    NewNative native;
    if (std::string fault = NativeFault(edits.addNatives[i], native); !fault.empty()) return which + fault;
    // In an empty dictionary the first added texture sets the platform that the others must share.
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
  // Counts the names as they will be afterwards, with the renames taken as simultaneous. Textures
  // "a" and "b" can trade names, as each is still held once; renaming just "a" to "b" gives "b"
  // twice and is refused.
  for (const std::string& name : dictionary.textures) {
    const auto rename = renamed.find(name);
    ++held[rename == renamed.end() ? name : rename->second];
  }
  for (const std::string& name : added) ++held[name];
  for (const auto& [from, to] : renamed) {
    // Only names the edit writes are judged: duplicates the file already has do not block other
    // edits, nor does renaming a texture to the name it has.
    if (from != to && held[to] > 1) {
      return "texture " + text::Quote(from) + ": renaming it " + text::Quote(to) + " would leave two textures of that name";
    }
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    // Catches a name added twice as well as one that a kept or renamed texture holds. Adding "a"
    // while the old "a" is renamed away is allowed.
    if (held[added[i]] > 1) {
      return "added texture " + std::to_string(i) + ": " + text::Quote(added[i]) + " would be in the dictionary twice";
    }
  }
  return {};
}

void EditDictionaryPlaces(std::string_view bytes, const DictionaryPlaces& places, const DictionaryEdits& edits,
                          std::vector<Splice>& splices) {
  if (!edits.addNatives.empty()) {
    std::string count;
    // The sum fits in 16 bits: the reader held the stored count to the number of textures, and
    // DictionaryEditFault has limited the total.
    text::binary::PutU16(count, U16At(bytes, places.count.at) + static_cast<std::uint32_t>(edits.addNatives.size()));
    splices.push_back({places.count, count});
  }
  std::map<std::string, std::string> renamed;
  for (const TextureRename& rename : edits.renames) renamed.emplace(rename.from, rename.to);
  for (const DictionaryPlaces::Texture& texture : places.textures) {
    const auto rename = renamed.find(UpToNul(At(bytes, texture.name)));
    if (rename == renamed.end()) continue;
    std::string field = rename->second;
    // The field keeps its 32 bytes, so a rename changes no chunk size, and the NULs wipe the tail
    // of a longer old name.
    field.resize(kNativeNameBytes, '\0');
    splices.push_back({texture.name, field});
  }
  // All go in at one place, so their order here is their order in the file.
  for (const std::string& native : edits.addNatives) splices.push_back({places.moreTextures, native});
}

}  // namespace

ReadError NotReadBack(std::string_view displayName, const ReadError& error) {
  return ReadError{std::string(displayName) + ": the edited file would not read back (" + error.message +
                   "); not edited"};
}

// `model` and `places` must come from reading these same `bytes`. The fault check has to run
// first, as the passes after it do not repeat its range checks.
EditResult EditModel(std::string_view bytes, std::string_view displayName, const Model& model,
                     const ModelPlaces& places, const ModelEdits& edits) {
  const std::string file(displayName);
  if (std::string fault = ModelEditFault(model, edits); !fault.empty()) {
    return ReadError{file + ": " + fault + "; not edited"};
  }
  std::vector<Splice> splices;
  RenameFrames(places, edits.renames, splices);
  if (!Retexture(bytes, model, places, edits, splices)) return NotAsRead(file);
  return Written(bytes, std::move(splices), file, "a model file");
}

EditResult EditModel(std::string_view bytes, std::string_view displayName, const ModelEdits& edits) {
  ModelPlaces places;
  const ModelResult read = ReadModel(bytes, displayName, places);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  EditResult written = EditModel(bytes, displayName, std::get<Model>(read), places, edits);
  // Bytes that did not change were accepted by the reading above and need no second one.
  if (const auto* out = std::get_if<std::string>(&written); out && *out != bytes) {
    // Never hand out a file the tools themselves would refuse.
    const ModelResult again = ReadModel(*out, displayName);
    if (const auto* error = std::get_if<ReadError>(&again)) return NotReadBack(displayName, *error);
  }
  return written;
}

EditResult EditDictionary(std::string_view bytes, std::string_view displayName, const Dictionary& dictionary,
                          const DictionaryPlaces& places, const DictionaryEdits& edits) {
  const std::string file(displayName);
  if (std::string fault = DictionaryEditFault(places, dictionary, edits); !fault.empty()) {
    return ReadError{file + ": " + fault + "; not edited"};
  }
  std::vector<Splice> splices;
  EditDictionaryPlaces(bytes, places, edits, splices);
  return Written(bytes, std::move(splices), file, "a texture dictionary");
}

EditResult EditDictionary(std::string_view bytes, std::string_view displayName, const DictionaryEdits& edits) {
  DictionaryPlaces places;
  const DictionaryResult read = ReadDictionary(bytes, displayName, places);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  EditResult written = EditDictionary(bytes, displayName, std::get<Dictionary>(read), places, edits);
  if (const auto* out = std::get_if<std::string>(&written); out && *out != bytes) {
    const DictionaryResult again = ReadDictionary(*out, displayName);
    if (const auto* error = std::get_if<ReadError>(&again)) return NotReadBack(displayName, *error);
  }
  return written;
}

// Gives the first match where names repeat. The result is a view into `bytes`, so it is valid only
// as long as they are.
std::optional<std::string_view> NativeTextureStruct(std::string_view bytes, const DictionaryPlaces& places,
                                                    std::string_view name) {
  for (const DictionaryPlaces::Texture& texture : places.textures) {
    if (UpToNul(At(bytes, texture.name)) == name) return At(bytes, texture.structBody);
  }
  return std::nullopt;
}

// The label can be empty because a reading error is dropped, not shown. `places` may go out of
// scope, since the view points into `bytes`.
std::optional<std::string_view> NativeTextureStruct(std::string_view bytes, std::string_view name) {
  DictionaryPlaces places;
  if (!std::holds_alternative<Dictionary>(ReadDictionary(bytes, "", places))) return std::nullopt;
  return NativeTextureStruct(bytes, places, name);
}

DictionaryFormat DictionaryPlatform(const DictionaryPlaces& places) {
  return DictionaryFormat{places.stamp, FirstPlatform(places)};
}

// Reads the whole dictionary, not just its header, so a damaged one the reader refuses yields its
// error and no format.
DictionaryFormatResult DictionaryPlatform(std::string_view bytes, std::string_view displayName) {
  DictionaryPlaces places;
  const DictionaryResult read = ReadDictionary(bytes, displayName, places);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  return DictionaryPlatform(places);
}

}  // namespace modelfile
