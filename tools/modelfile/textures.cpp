/*
 * Decodes a dictionary's textures to images. The first overload has ReadDictionary check the bytes
 * and note where each texture lies, then passes those places to the second, which reads, shrinks
 * and decodes them one by one. A dictionary that cannot be read gives a ReadError for the whole
 * call, while a texture that fails keeps its entry in the list, with a fault and no image.
 */
#include "modelfile/textures.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "modelfile/places.hpp"
#include "modelfile/reader.hpp"
#include "text/bytes.hpp"
#include "text/text.hpp"

namespace modelfile {

DecodedTexturesResult DecodeTextures(std::string_view bytes, std::string_view displayName, std::uint32_t maxSide) {
  DictionaryPlaces places;
  const DictionaryResult read = ReadDictionary(bytes, displayName, places);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  return DecodeTextures(bytes, places, maxSide);
}

// `places` must come from reading these same `bytes`, since it is used to cut names and Struct
// bodies out of them.
std::vector<DecodedTexture> DecodeTextures(std::string_view bytes, const DictionaryPlaces& places,
                                           std::uint32_t maxSide) {
  std::vector<DecodedTexture> decoded;
  decoded.reserve(places.textures.size());
  for (const DictionaryPlaces::Texture& place : places.textures) {
    DecodedTexture texture;
    texture.name = text::binary::UpToNul(At(bytes, place.name));
    const std::string label = "texture " + text::Quote(texture.name) + ": ";
    // Some messages already open with the label; adding it again would name the texture twice.
    const auto why = [&](const std::string& message) {
      return message.compare(0, label.size(), label) == 0 ? message : label + message;
    };
    const NativeTextureResult native = ReadNativeTexture(At(bytes, place.structBody));
    if (const auto* other = std::get_if<OtherPlatform>(&native)) {
      texture.fault = label + "a " + other->name + " texture; only the PC's are decoded";
    } else if (const auto* error = std::get_if<RasterError>(&native)) {
      texture.fault = why(error->message);
    } else {
      NativeTexture shown = std::get<NativeTexture>(native);
      texture.width = shown.width;
      texture.height = shown.height;
      // For 16x8 with a limit of 4 the longer side goes 16, 8, 4, so `skip` ends at 2. The search
      // stops at the last stored level even if that is still too large.
      std::size_t skip = 0;
      const auto side = [&](std::size_t level) {
        return static_cast<std::uint32_t>(std::max(shown.width, shown.height)) >> level;
      };
      while (maxSide && skip + 1 < shown.levels.size() && side(skip) > maxSide) ++skip;
      // DecodeLevel0 takes the first level at the stated size, so levels and size must change
      // together. A side shifted down to 0 is held at 1.
      if (skip) {
        shown.levels.erase(shown.levels.begin(), shown.levels.begin() + static_cast<std::ptrdiff_t>(skip));
        shown.width = static_cast<std::uint16_t>(std::max(1, shown.width >> skip));
        shown.height = static_cast<std::uint16_t>(std::max(1, shown.height >> skip));
      }
      ImageResult image = DecodeLevel0(shown);
      if (auto* pixels = std::get_if<Image>(&image)) {
        texture.image = std::move(*pixels);
      } else {
        texture.fault = why(std::get<RasterError>(image).message);
      }
    }
    decoded.push_back(std::move(texture));
  }
  return decoded;
}

}  // namespace modelfile
