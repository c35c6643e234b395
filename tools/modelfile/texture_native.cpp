// A dictionary's Texture Native: its name in the Struct, the Struct's and the
// name's places noted for the editor and the rasters (modelfile/raster.hpp
// reads and writes the pixels that follow); the rest of it is read past its
// damage.

#include <string>
#include <vector>

#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {

using namespace chunk;

std::string ReadTextureNative(Parser& parser, const Chunk& native, std::uint32_t index, const Chunk& root) {
  Children children(parser, native.body, native.end);
  const Chunk nativeStruct = children.Struct();
  Fields header(parser, nativeStruct);
  header.Take(kNativeNameAt, "platform and filter flags");
  std::string name = text::binary::UpToNul(header.Take(kNativeNameBytes, "texture name"));
  const Chain chain{root.header, native.header, nativeStruct.header};
  DictionaryPlaces& places = parser.dictionaryPlaces;
  places.textures.push_back({{nativeStruct.body, nativeStruct.end - nativeStruct.body, chain},
                             {nativeStruct.body + kNativeNameAt, kNativeNameBytes, chain},
                             parser.U32At(nativeStruct.body + kNativePlatformAt)});
  places.moreTextures = {native.end, 0, {root.header}};
  Damage owner;
  owner.owner = Damage::Owner::kTextureNative;
  owner.index = index;
  owner.inExtension = false;
  WalkChildren(parser, children, owner, [&](const Chunk& c) {
    if (c.type != kExtension) return Taken::kNotKnown;
    WalkExtension(parser, c, owner);
    return Taken::kRead;
  });
  return name;
}

}  // namespace stream

namespace writer {

Chunk TextureNativeChunk(std::string structBody) {
  return Container(chunk::kTextureNative, std::move(structBody), {Leaf(chunk::kExtension)});
}

Chunk NamedTextureNativeChunk(const std::string& name) {
  std::string n;
  PutU32(n, 0);  // platform
  PutU32(n, 0);  // filter flags
  std::string padded = name.substr(0, chunk::kNativeNameBytes);
  padded.resize(chunk::kNativeNameBytes, '\0');
  n += padded;
  n += std::string(chunk::kNativeNameBytes, '\0');  // mask name
  return TextureNativeChunk(std::move(n));
}

}  // namespace writer

}  // namespace modelfile
