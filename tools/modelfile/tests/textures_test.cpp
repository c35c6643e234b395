/*
 * Builds texture dictionaries in memory with the test writers, passes their serialized bytes to
 * DecodeTextures and checks the list or error that comes back. The first test takes its bytes from
 * MixedDictionary, where one texture is damaged and one belongs to another platform, to show that
 * neither keeps the rest of the list from being returned. The second varies the size limit and the
 * number of stored levels, and the last expects a ReadError in place of a list.
 */
#include "modelfile/textures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"
#include "modelfile/testing/writer.hpp"

namespace modelfile {
namespace {

namespace w = testing;

// Two PC textures (2x2, every byte 0x40), the second with a depth its format
// cannot have, then a PS2 texture.
std::string MixedDictionary() {
  w::Chunk root = w::PcDictionaryChunk({"body", "lamp"});
  w::Chunk console = w::PcDictionaryChunk({"ps2tex"}, raster::kPS2);
  // Goes in before the root's last child, so the order becomes Struct, body, lamp, ps2tex, then
  // that child; lamp is still children[2] below.
  root.children.insert(root.children.end() - 1, console.children[1]);
  // The Struct was written for two textures, so its count has to be raised to match the three now
  // present.
  w::SetU32(root.children.front().data, 0, 3);
  std::string& lamp = root.children[2].data;  // a whole Texture Native, headers included
  // Two headers are passed over, the Texture Native's and its Struct's, so 84 counts from the
  // start of the Struct's body.
  lamp[2 * chunk::kHeaderSize + 84] = 7;      // the depth byte
  return w::Serialize(root);
}

TEST(DecodeTextures, DecodesEachTextureOrSaysWhyNot) {
  const DecodedTexturesResult result = DecodeTextures(MixedDictionary(), "car.txd");
  ASSERT_TRUE(std::holds_alternative<std::vector<DecodedTexture>>(result));
  const std::vector<DecodedTexture>& textures = std::get<std::vector<DecodedTexture>>(result);
  ASSERT_EQ(textures.size(), 3u);
  EXPECT_EQ(textures[0].name, "body");
  EXPECT_EQ(textures[0].fault, "");
  ASSERT_TRUE(textures[0].image.has_value());
  EXPECT_EQ(textures[0].image->width, 2u);
  EXPECT_EQ(textures[0].image->height, 2u);
  // Four pixels of four bytes each make the 16.
  EXPECT_EQ(textures[0].image->rgba, std::vector<std::uint8_t>(16, 0x40));

  const struct {
    std::size_t index;
    const char* name;
    const char* fault;
  } refused[] = {
      {1, "lamp", "texture \"lamp\": depth 7 does not fit C8888 (32 bits)"},
      {2, "ps2tex", "texture \"ps2tex\": a PS2 texture; only the PC's are decoded"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(textures[r.index].name, r.name);
    EXPECT_FALSE(textures[r.index].image.has_value());
    EXPECT_EQ(textures[r.index].fault, r.fault);
  }
}

// A texture past the drawing's size is decoded from its first stored level
// that fits, its stored size still told; one that stores no smaller level,
// and one that fits, from the top.
TEST(DecodeTextures, TakesTheFirstLevelThatFitsWhereSmallerOnesAreStored) {
  Image image{16, 8, {}};
  for (std::uint32_t i = 0; i < 16 * 8; ++i) image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(i), 9, 9, 255});
  // The longer side halves with each level: 16, 8, 4, 2, 1. A limit of 5 passes over 16 and 8 and
  // takes 4x2, and 0 sets no limit. At a limit of 1 the height, 8 >> 4 = 0, is held at 1.
  const struct {
    std::uint32_t levels, maxSide, width, height;
  } cases[] = {{kAllLevels, 4, 4, 2}, {kAllLevels, 5, 4, 2}, {kAllLevels, 16, 16, 8}, {kAllLevels, 0, 16, 8},
               {1, 4, 16, 8}, {kAllLevels, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.levels << " levels, at most " << c.maxSide);
    w::Chunk dictionary = w::DictionaryChunk({});
    w::SetU32(dictionary.children.front().data, 0, 1);
    w::Chunk native;
    // The data is already a whole chunk with its own header, so a second one must not be written
    // round it.
    native.headerless = true;
    native.data = std::get<std::string>(NativeTextureChunk(
        std::get<std::string>(WriteNativeTexture(raster::kD3D9, "big", "", 2, 0x11, image, c.levels)), 0x1803FFFF));
    dictionary.children.insert(dictionary.children.end() - 1, native);
    const DecodedTexturesResult result = DecodeTextures(w::Serialize(dictionary), "car.txd", c.maxSide);
    ASSERT_TRUE(std::holds_alternative<std::vector<DecodedTexture>>(result));
    const DecodedTexture& texture = std::get<std::vector<DecodedTexture>>(result).at(0);
    ASSERT_TRUE(texture.image.has_value()) << texture.fault;
    EXPECT_EQ(texture.image->width, c.width);
    EXPECT_EQ(texture.image->height, c.height);
    EXPECT_EQ(texture.image->rgba.size(), std::size_t{c.width} * c.height * 4);
    EXPECT_EQ(texture.width, 16u);
    EXPECT_EQ(texture.height, 8u);
  }
}

TEST(DecodeTextures, RefusesADictionaryTheReaderRefuses) {
  const DecodedTexturesResult result = DecodeTextures(w::WriteModel({}), "car.txd");
  ASSERT_TRUE(std::holds_alternative<ReadError>(result));
  EXPECT_EQ(std::get<ReadError>(result).message, "car.txd: this is a model file, not a texture dictionary");
}

}  // namespace
}  // namespace modelfile
