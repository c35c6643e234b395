#pragma once
// A texture dictionary's textures decoded to RGBA for a drawing, by name: the
// reader's walk finds each Texture Native, the rasters (modelfile/raster.hpp)
// read and decode its top level. None is left out silently: a texture that
// does not decode is named with why.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modelfile/model.hpp"
#include "modelfile/places.hpp"
#include "modelfile/raster.hpp"

namespace modelfile {

struct DecodedTexture {
  std::string name;
  std::optional<Image> image;  // none when it does not decode
  std::string fault;           // why not, naming the texture; "" when it decodes
  std::uint32_t width = 0, height = 0;  // of its top level as stored, whichever level is decoded
};

using DecodedTexturesResult = std::variant<std::vector<DecodedTexture>, ReadError>;

// In file order; the reader's error for a dictionary it refuses. With
// `maxSide`, a texture wider or taller than that which stores smaller mip
// levels is decoded from the first level that fits (or its last): a drawing
// that shows it smaller decodes a sixteenth of the pixels or less.
DecodedTexturesResult DecodeTextures(std::string_view bytes, std::string_view displayName, std::uint32_t maxSide = 0);
// The same in a dictionary already read, by the places its reading gave.
std::vector<DecodedTexture> DecodeTextures(std::string_view bytes, const DictionaryPlaces& places,
                                           std::uint32_t maxSide = 0);

}  // namespace modelfile
