/*
 * Turns chunk trees, models and texture lists into file bytes for tests, through the writer
 * library, and keeps a copy of the result where an environment variable names a folder. Serialize
 * is the point the other two writers pass through, so the copying happens there. MarkedOffset and
 * PcDictionaryChunk work on the tree before it is written and leave no copy.
 */
#include "modelfile/testing/writer.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <variant>

#include "modelfile/chunks.hpp"
#include "modelfile/raster.hpp"

namespace modelfile::testing {

namespace {

using namespace chunk;

// Files are named by their content, so that a fixture written twice is kept once.
void KeepForFuzzing(const writer::Chunk& root, const std::string& bytes) {
  const char* folder = std::getenv("KESTRUNE_MODEL_CORPUS");
  if (folder == nullptr || *folder == '\0') return;
  std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a
  // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the hash.
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.%s", static_cast<unsigned long long>(hash),
                root.type == kTextureDictionary ? "txd" : "dff");
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << bytes;
}

std::size_t Written(const writer::Chunk& c) {
  return c.headerless ? c.data.size() : writer::Serialize(c).size();
}

// `at` is where c itself starts; children follow its header and data, so it moves past those and
// then past each child that holds no mark.
bool FindMarked(const writer::Chunk& c, std::size_t at, std::size_t& found) {
  if (c.marked) {
    found = at;
    return true;
  }
  at += (c.headerless ? 0 : kHeaderSize) + c.data.size();
  for (const writer::Chunk& child : c.children) {
    if (FindMarked(child, at, found)) return true;
    at += Written(child);
  }
  return false;
}

}  // namespace

std::string Serialize(const writer::Chunk& root) {
  std::string bytes = writer::Serialize(root);
  KeepForFuzzing(root, bytes);
  return bytes;
}

// The explicit testing:: turns off argument-dependent lookup, which would also find
// writer::Serialize through the chunk's type.
std::string WriteModel(const Model& model) { return testing::Serialize(writer::ModelChunk(model)); }

std::string WriteDictionary(const std::vector<std::string>& textures) {
  return testing::Serialize(writer::DictionaryChunk(textures));
}

std::size_t MarkedOffset(const writer::Chunk& root) {
  std::size_t found = 0;
  if (!FindMarked(root, 0, found)) throw std::out_of_range("testing::MarkedOffset: nothing is marked");
  return found;
}

writer::Chunk PcDictionaryChunk(const std::vector<std::string>& textures, std::uint32_t platform) {
  writer::Chunk dictionary = writer::DictionaryChunk({});
  writer::SetU32(dictionary.children.front().data, 0, static_cast<std::uint32_t>(textures.size()));
  for (const std::string& name : textures) {
    const Image image{2, 2, std::vector<std::uint8_t>(16, 0x40)};
    BytesResult body = WriteNativeTexture(raster::kD3D9, name, "", 2, 0x11, image);
    std::string& structBody = std::get<std::string>(body);
    writer::SetU32(structBody, 0, platform);  // a console's id too, for dictionaries a mend leaves alone
    writer::Chunk native;
    native.headerless = true;
    native.data = std::get<std::string>(NativeTextureChunk(structBody, kStamp));
    // Goes in before the last child of the empty dictionary, so that child stays last and the
    // textures keep their order.
    dictionary.children.insert(dictionary.children.end() - 1, native);
  }
  return dictionary;
}

}  // namespace modelfile::testing
