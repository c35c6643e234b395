// The Texture Dictionary, a dictionary file's one top-level chunk: its count
// of textures, its Texture Natives and its Extension. The dictionary reader's
// entry points.

#include <optional>
#include <string>
#include <vector>

#include "modelfile/reader.hpp"
#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {
namespace {

using namespace chunk;

// Holds the count in the Struct against the Texture Natives that follow: one too many fails at its
// own header, too few fail at the dictionary's end. An accepted dictionary thus has exactly
// `count` textures, which the editor relies on when it raises the count.
Dictionary ParseDictionary(Parser& parser) {
  const Chunk root = Root(parser, kTextureDictionary);
  Scope rootScope(parser, root.label);
  Children children(parser, root.body, root.end);
  const Chunk countStruct = children.Struct();
  Fields fields(parser, countStruct);
  // Taken before U16 reads the field, so it is where the count itself stands.
  const std::size_t countAt = fields.Position();
  const std::uint16_t count = fields.U16("texture count");
  DictionaryPlaces& places = parser.dictionaryPlaces;
  places.count = {countAt, 2, {root.header, countStruct.header}};
  places.stamp = root.stamp;
  // An empty span right behind the Struct, where the first texture goes in a dictionary that has
  // none. Its one enclosing chunk is the root.
  places.moreTextures = {countStruct.end, 0, {root.header}};
  // Done before the reserve below: a texture needs at least its 12-byte chunk header, so a count
  // of 100 needs 1200 bytes.
  CheckCount(parser, count, kHeaderSize, children.Left(), countAt);

  Dictionary dictionary;
  dictionary.textures.reserve(count);
  Damage owner;
  owner.owner = Damage::Owner::kDictionary;
  while (std::optional<Chunk> c = children.Next()) {
    // What WalkExtension returns is dropped, as a Dictionary is given no kept chunks here; the
    // next line then moves on to the next child.
    if (c->type == kExtension) WalkExtension(parser, *c, owner);
    if (c->type != kTextureNative) continue;
    Scope scope(parser, c->label);
    if (dictionary.textures.size() == count) parser.Fail(c->header, "beyond the count of " + std::to_string(count));
    dictionary.textures.push_back(
        ReadTextureNative(parser, *c, static_cast<std::uint32_t>(dictionary.textures.size()), root));
  }
  if (dictionary.textures.size() < count) {
    parser.Fail(root.end, "count " + std::to_string(count) + " but " + std::to_string(dictionary.textures.size()) +
                              " Texture Native chunks");
  }
  dictionary.damage = std::move(parser.damage);
  return dictionary;
}

}  // namespace
}  // namespace stream

DictionaryResult ReadDictionary(std::string_view bytes, std::string_view displayName) {
  return stream::Read<Dictionary>(bytes, displayName, stream::ParseDictionary);
}

DictionaryResult ReadDictionary(std::string_view bytes, std::string_view displayName, DictionaryPlaces& places) {
  return stream::Read<Dictionary>(bytes, displayName, [&](stream::Parser& parser) {
    Dictionary dictionary = stream::ParseDictionary(parser);
    places = std::move(parser.dictionaryPlaces);
    return dictionary;
  });
}

namespace writer {

// The count is written in 16 bits, so at most 65535 names can be given. No names make a dictionary
// of count 0 with its Extension.
Chunk DictionaryChunk(const std::vector<std::string>& textures) {
  std::string s;
  PutU16(s, static_cast<std::uint16_t>(textures.size()));
  PutU16(s, 0);  // device
  Chunk dictionary = Container(chunk::kTextureDictionary, s);
  for (const std::string& name : textures) dictionary.children.push_back(NamedTextureNativeChunk(name));
  dictionary.children.push_back(Leaf(chunk::kExtension));
  return dictionary;
}

std::string WriteDictionary(const std::vector<std::string>& textures) { return Serialize(DictionaryChunk(textures)); }

}  // namespace writer

}  // namespace modelfile
