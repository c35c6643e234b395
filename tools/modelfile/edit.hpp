#pragma once
// Editors for the model file and the texture dictionary: they change only what
// they are asked to, at the places the reader noted (modelfile/places.hpp),
// and copy every other byte as it is, so that mending a car
// keeps what the tools do not understand (other plugins' data, unknown chunks,
// trailing bytes). Only the sizes of the chunks that hold an edit are written
// anew; an edit with nothing chosen gives back the very same bytes. A file the
// reader refuses is not edited, and neither is one whose edit would not read
// back. Pure functions over bytes: they never throw and do no file I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"  // the names' limits
#include "modelfile/model.hpp"
#include "modelfile/places.hpp"

namespace modelfile {

struct FrameRename {
  std::uint32_t frame = 0;  // index into Model::frames (Frame List order)
  std::string name;
};

// Every material whose texture name is `from`, exactly, is given `to`.
struct TextureSwap {
  std::string from;
  std::string to;
};

struct ModelEdits {
  std::vector<FrameRename> renames;  // at most one per frame
  // Matched against the names the file holds before the edit, so swaps do not
  // chain; at most one per `from`.
  std::vector<TextureSwap> textures;
  // The material in slot `material` of geometry `geometry` (indices into
  // Model::geometries and Geometry::materials) is given texture `texture`; a
  // slot that repeats an earlier one edits the Material chunk it repeats.
  struct MaterialTexture {
    std::uint32_t geometry = 0;
    std::uint32_t material = 0;
    std::string texture;
  };
  // At most one texture per Material chunk, and none on a chunk a swap also
  // changes; the material must be textured already.
  std::vector<MaterialTexture> materials{};
};

// Every texture in the dictionary named `from`, exactly, is renamed `to`.
struct TextureRename {
  std::string from;
  std::string to;
};

struct DictionaryEdits {
  std::vector<TextureRename> renames;  // at most one per `from`
  // Whole Texture Native chunks, header included, made by the caller in the
  // dictionary's own platform (see DictionaryPlatform); they go after the
  // last texture and the dictionary's count grows by as many.
  std::vector<std::string> addNatives;
};

// The edited file's bytes, or why nothing was edited; `displayName` labels
// the messages as it does the reader's.
using EditResult = std::variant<std::string, ReadError>;

EditResult EditModel(std::string_view bytes, std::string_view displayName, const ModelEdits& edits);
EditResult EditDictionary(std::string_view bytes, std::string_view displayName, const DictionaryEdits& edits);

// The same over a file already read, with the model or dictionary and the
// places its reading gave. The edited file is not read back here: the caller
// reads it, as it reads any file, and refuses it with NotReadBack when it
// does not read.
EditResult EditModel(std::string_view bytes, std::string_view displayName, const Model& model,
                     const ModelPlaces& places, const ModelEdits& edits);
EditResult EditDictionary(std::string_view bytes, std::string_view displayName, const Dictionary& dictionary,
                          const DictionaryPlaces& places, const DictionaryEdits& edits);
// Why an edited file that does not read back is not handed out.
ReadError NotReadBack(std::string_view displayName, const ReadError& error);

// What a texture added to a dictionary has to match: the version stamp in the
// dictionary's header and the platform of its first texture (none in an
// empty dictionary). A platform that is not the one the caller writes is a
// dictionary to leave alone.
struct DictionaryFormat {
  std::uint32_t stamp = 0;
  std::optional<std::uint32_t> platform;
};
using DictionaryFormatResult = std::variant<DictionaryFormat, ReadError>;

DictionaryFormatResult DictionaryPlatform(std::string_view bytes, std::string_view displayName);
DictionaryFormat DictionaryPlatform(const DictionaryPlaces& places);

// The Struct body of the texture named `name` (exactly) in a dictionary the
// reader accepts, for its pixels (modelfile/raster.hpp); none when there is
// no such texture or the dictionary does not read.
std::optional<std::string_view> NativeTextureStruct(std::string_view bytes, std::string_view name);
// The same in a dictionary already read, by the places its reading gave.
std::optional<std::string_view> NativeTextureStruct(std::string_view bytes, const DictionaryPlaces& places,
                                                    std::string_view name);

}  // namespace modelfile
