#include "modelfile/textures.hpp"

#include <utility>

#include "modelfile/places.hpp"
#include "modelfile/reader.hpp"
#include "text/bytes.hpp"
#include "text/text.hpp"

namespace modelfile {

DecodedTexturesResult DecodeTextures(std::string_view bytes, std::string_view displayName) {
  DictionaryPlaces places;
  const DictionaryResult read = ReadDictionary(bytes, displayName, places);
  if (const auto* error = std::get_if<ReadError>(&read)) return *error;
  return DecodeTextures(bytes, places);
}

std::vector<DecodedTexture> DecodeTextures(std::string_view bytes, const DictionaryPlaces& places) {
  std::vector<DecodedTexture> decoded;
  decoded.reserve(places.textures.size());
  for (const DictionaryPlaces::Texture& place : places.textures) {
    DecodedTexture texture;
    texture.name = binary::UpToNul(At(bytes, place.name));
    const std::string label = "texture " + text::Quote(texture.name) + ": ";
    const auto why = [&](const std::string& message) {
      return message.compare(0, label.size(), label) == 0 ? message : label + message;
    };
    const NativeTextureResult native = ReadNativeTexture(At(bytes, place.structBody));
    if (const auto* other = std::get_if<OtherPlatform>(&native)) {
      texture.fault = label + "a " + other->name + " texture; only the PC's are decoded";
    } else if (const auto* error = std::get_if<RasterError>(&native)) {
      texture.fault = why(error->message);
    } else {
      ImageResult image = DecodeLevel0(std::get<NativeTexture>(native));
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
