#pragma once
// A texture dictionary's textures decoded to RGBA for a drawing, by name: the
// reader's walk finds each Texture Native, the rasters (modelfile/raster.hpp)
// read and decode its top level. None is left out silently: a texture that
// does not decode is named with why.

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
};

using DecodedTexturesResult = std::variant<std::vector<DecodedTexture>, ReadError>;

// In file order; the reader's error for a dictionary it refuses.
DecodedTexturesResult DecodeTextures(std::string_view bytes, std::string_view displayName);
// The same in a dictionary already read, by the places its reading gave.
std::vector<DecodedTexture> DecodeTextures(std::string_view bytes, const DictionaryPlaces& places);

}  // namespace modelfile
