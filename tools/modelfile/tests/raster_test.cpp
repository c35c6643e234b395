/*
 * Builds texture bodies byte by byte and checks what the raster reader, decoder and writer make of
 * them. Body lays out a header, an optional palette and size-prefixed levels; Read and Decode pass
 * such a body through ReadNativeTexture and DecodeLevel0, and the tests compare the outcome with
 * listed pixels and bytes. Damaged, foreign and unknown bodies must end in a particular kind of
 * result instead. The writing tests go the other way: they read WriteNativeTexture's output back
 * through the same helpers, so they rely on the reader being right. The tests share nothing but
 * constant tables, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"

namespace modelfile {
namespace {

namespace w = testing;
using namespace raster;

// Takes ints so that values above 0x7F can be listed without a narrowing error, then cuts each to
// one byte. Zeros are kept, because the string grows by appending and not from a NUL-terminated
// literal.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The fixed header's fields that matter to the pixels.
struct Header {
  // The tests fill this by position, so the order of the fields is part of its use. {kD3D9,
  // kC8888, 21, 2, 1, 32} means format word 21, 2x1 pixels and depth 32, and leaves one mip level
  // and a last byte of 0.
  std::uint32_t platform = kD3D9;
  std::uint32_t rasterFormat = 0;
  std::uint32_t formatWord = 0;  // D3D9: the D3D format; D3D8: hasAlpha
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::uint8_t depth = 32;
  std::uint8_t mipLevels = 1;
  std::uint8_t lastByte = 0;  // D3D9: flags; D3D8: compression
};

// Writes the fields in file order: 4 bytes of platform, 4 of filter and addressing, two 32-byte
// names, two 4-byte words, two 2-byte sides and 4 single bytes, 88 in all. The header's mip level
// count is not checked against `levels`, nor its format against `palette`, which lets the tests
// build bodies that contradict themselves.
std::string Body(const Header& h, const std::string& palette, const std::vector<std::string>& levels) {
  std::string s;
  w::PutU32(s, h.platform);
  s += Bytes({0x02, 0x11, 0, 0});  // filter, addressing, padding
  std::string name = "lights";
  // Both name fields have a fixed width of 32 bytes. Without the padding every field after them
  // would move.
  name.resize(32, '\0');
  s += name + std::string(32, '\0');
  w::PutU32(s, h.rasterFormat);
  w::PutU32(s, h.formatWord);
  w::PutU16(s, h.width);
  w::PutU16(s, h.height);
  s += Bytes({h.depth, h.mipLevels, 4, h.lastByte});
  s += palette;
  for (const std::string& level : levels) {
    // The size written is that of the string given, so a level that is too short also declares
    // itself short. A size that disagrees with the bytes has to be made afterwards by cutting the
    // finished body.
    w::PutU32(s, static_cast<std::uint32_t>(level.size()));
    s += level;
  }
  return s;
}

// `count` RGBA entries, all zero but those given.
std::string Palette(std::size_t count, const std::map<std::size_t, std::vector<int>>& entries) {
  // Each index given must be below `count` and each entry must hold four values, since neither is
  // checked here. Entry 255 of a 256-entry palette fills bytes 1020 to 1023, the last four.
  std::string out(count * 4, '\0');
  for (const auto& [index, rgba] : entries) {
    for (std::size_t c = 0; c < 4; ++c) out[index * 4 + c] = static_cast<char>(rgba[c]);
  }
  return out;
}

// Reading has three outcomes, not two, so a test that expects an error can also print that another
// platform was named or that nothing went wrong.
std::string Message(const NativeTextureResult& result) {
  if (const auto* error = std::get_if<RasterError>(&result)) return error->message;
  if (const auto* other = std::get_if<OtherPlatform>(&result)) return "another platform: " + other->name;
  return "(read without error)";
}
std::string Message(const ImageResult& result) {
  const auto* error = std::get_if<RasterError>(&result);
  return error ? error->message : "(decoded without error)";
}

// Uses EXPECT and not ASSERT because a fatal assertion returns without a value, which a function
// with a result cannot do. After a failure the caller goes on with an empty texture, and the
// failure is already recorded.
NativeTexture Read(const std::string& body) {
  NativeTextureResult result = ReadNativeTexture(body);
  EXPECT_TRUE(std::holds_alternative<NativeTexture>(result)) << Message(result);
  return std::holds_alternative<NativeTexture>(result) ? std::get<NativeTexture>(result) : NativeTexture{};
}

// Widens the bytes to int so that they compare directly with the int lists in the tables.
std::vector<int> Pixels(const Image& image) { return {image.rgba.begin(), image.rgba.end()}; }

// A body that cannot be decoded gives an empty list as well as a recorded failure, so a comparison
// with expected pixels fails too instead of throwing on the wrong variant.
std::vector<int> Decode(const std::string& body) {
  const ImageResult result = DecodeLevel0(Read(body));
  EXPECT_TRUE(std::holds_alternative<Image>(result)) << Message(result);
  return std::holds_alternative<Image>(result) ? Pixels(std::get<Image>(result)) : std::vector<int>{};
}

// One texture with a single level: `rgba` lists the pixels row by row from the top, four values
// each, and `what` names the case when it fails.
struct DecodeCase {
  const char* what;
  Header header;
  std::string palette;
  std::string level;
  std::vector<int> rgba;
};

// The palette has 32 entries although a 4-bit index reaches only 16, and the reader has to take
// all 128 bytes before the first level. The six entries in use differ in each channel, so a
// swapped nibble or channel shows. It must stay above the case table, which copies it during
// static initialization.
const std::string kPal4Palette = Palette(32, {{1, {10, 11, 12, 254}},
                                              {2, {20, 21, 22, 253}},
                                              {3, {30, 31, 32, 252}},
                                              {4, {40, 41, 42, 251}},
                                              {5, {50, 51, 52, 250}},
                                              {6, {60, 61, 62, 249}}});

// Blocks are 2x2 textures: smaller than a block, they still take a whole one.
// Their index bytes pick, for pixels (0,0), (1,0), (0,1), (1,1), the colours
// 0, 1, 2, 3 (DXT1) or 0, 3, 2, 1 (DXT3).
const std::vector<DecodeCase> kDecodeCases = {
    {"C8888 stored B G R A", {kD3D9, kC8888, 21, 2, 1, 32}, "",
     Bytes({0x10, 0x20, 0x30, 0x40, 0xA0, 0xB0, 0xC0, 0xD0}),
     {0x30, 0x20, 0x10, 0x40, 0xC0, 0xB0, 0xA0, 0xD0}},
    {"C888 in four bytes, the fourth ignored", {kD3D9, kC888, 22, 1, 1, 32}, "", Bytes({1, 2, 3, 0}),
     {3, 2, 1, 255}},
    {"C888 in three bytes", {kD3D9, kC888, 20, 2, 1, 24}, "", Bytes({1, 2, 3, 4, 5, 6}),
     {3, 2, 1, 255, 6, 5, 4, 255}},
    {"C1555", {kD3D9, kC1555, 25, 2, 1, 16}, "", Bytes({0x00, 0xFC, 0xE0, 0x03}),
     {255, 0, 0, 255, 0, 255, 0, 0}},
    {"C565", {kD3D9, kC565, 23, 3, 1, 16}, "", Bytes({0x1F, 0x00, 0xE0, 0x07, 0x10, 0x84}),
     {0, 0, 255, 255, 0, 255, 0, 255, 132, 130, 132, 255}},
    {"C4444", {kD3D9, kC4444, 26, 1, 1, 16}, "", Bytes({0x8C, 0x74}), {68, 136, 204, 119}},
    {"C555, the top bit ignored", {kD3D9, kC555, 24, 2, 1, 16}, "", Bytes({0x00, 0x7C, 0x1F, 0x80}),
     {255, 0, 0, 255, 0, 0, 255, 255}},
    {"LUM8", {kD3D8, kLum8, 0, 2, 1, 8}, "", Bytes({0x7F, 0x00}), {127, 127, 127, 255, 0, 0, 0, 255}},
    {"PAL8", {kD3D9, kPal8 | kC8888, 41, 2, 1, 8},
     Palette(256, {{0, {1, 2, 3, 4}}, {255, {250, 251, 252, 253}}}), Bytes({255, 0}),
     {250, 251, 252, 253, 1, 2, 3, 4}},
    {"PAL4, low nibble first, each row on its own bytes", {kD3D8, kPal4 | kC8888, 0, 3, 2, 4}, kPal4Palette,
     Bytes({0x21, 0x03, 0x54, 0x06}),
     {10, 11, 12, 254, 20, 21, 22, 253, 30, 31, 32, 252, 40, 41, 42, 251, 50, 51, 52, 250, 60, 61, 62, 249}},
    {"DXT1 with four colours", {kD3D9, kC565, kFourCCDXT1, 2, 2, 16, 1, kFlagCompressed}, "",
     Bytes({0x00, 0xF8, 0x1F, 0x00, 0x04, 0x0E, 0, 0}),
     {255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255}},
    {"DXT1 with three colours and transparent black", {kD3D8, kC1555, 1, 2, 2, 16, 1, 1}, "",
     Bytes({0x1F, 0x00, 0x00, 0xF8, 0x04, 0x0E, 0, 0}),
     {0, 0, 255, 255, 255, 0, 0, 255, 127, 0, 127, 255, 0, 0, 0, 0}},
    {"DXT3: 4-bit alphas, always four colours", {kD3D9, kC4444, kFourCCDXT3, 2, 2, 16, 1, kFlagCompressed}, "",
     Bytes({0xF0, 0x00, 0x38, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0x0C, 0x06, 0, 0}),
     {0, 0, 0, 0, 170, 170, 170, 255, 85, 85, 85, 136, 255, 255, 255, 51}},
    {"DXT5 with eight alphas", {kD3D8, kC4444, 1, 2, 2, 16, 1, 5}, "",
     Bytes({255, 0, 0x08, 0xA0, 0x03, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}),
     {255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 218, 255, 255, 255, 36}},
    {"DXT5 with six alphas, 0 and 255", {kD3D9, kC4444, kFourCCDXT5, 2, 2, 16, 1, kFlagCompressed}, "",
     Bytes({0, 255, 0x2A, 0xE0, 0x03, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}),
     {255, 255, 255, 51, 255, 255, 255, 204, 255, 255, 255, 0, 255, 255, 255, 255}},
};

// Channels of fewer bits are stretched to 0..255: the C565 word 0x8410 holds 16, 32, 16 and gives
// 132, 130, 132. In DXT1 the order of the two colours picks the mode: 0xF800 before 0x001F gives
// four colours, so index 2 is 170, 0, 85, while the reverse order gives three, so index 2 is 127,
// 0, 127 and index 3 is transparent. DXT5 alphas 255 and 0 put 218 at index 2; 0 and 255 put 51
// there.
TEST(DecodeLevel0, GivesTheKnownPixelsOfEveryFormat) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(Body(c.header, c.palette, {c.level})), c.rgba);
  }
}

// Every shorter body of each case is refused, never read past: the sanitizer
// build would catch a read outside the buffer.
TEST(ReadNativeTexture, RefusesEveryCutOfAGoodBody) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.what);
    const std::string body = Body(c.header, c.palette, {c.level});
    // Stops one byte short of the whole body, the only length that must be read. The cuts run from
    // an empty body through the header, the palette and the level's size to its last byte.
    for (std::size_t size = 0; size < body.size(); ++size) {
      const NativeTextureResult result = ReadNativeTexture(body.substr(0, size));
      ASSERT_TRUE(std::holds_alternative<RasterError>(result)) << size << " bytes: " << Message(result);
    }
  }
}

// Four solid blocks of a 5x5 DXT1 texture: blocks run left to right, then
// down, and the pixels outside the texture are left out.
TEST(DecodeLevel0, PlacesDxtBlocksInRowsAndClipsTheEdges) {
  // A 5x5 texture needs two blocks across and two down, 32 bytes in all. Each block has its colour
  // first, 0 second and zero index bytes, so all 16 of its pixels take the first colour.
  std::string level;
  for (int colour : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
    w::PutU16(level, static_cast<std::uint16_t>(colour));
    level += Bytes({0, 0, 0, 0, 0, 0});
  }
  const std::vector<int> rgba = Decode(Body({kD3D9, kC565, kFourCCDXT1, 5, 5, 16, 1, kFlagCompressed}, "", {level}));
  ASSERT_EQ(rgba.size(), 5u * 5 * 4);
  // Finds a pixel by row, then column: (4,4) starts at (4 * 5 + 4) * 4 = 96, the last four of 100
  // values. The size is asserted first because this lambda does not check its range.
  const auto at = [&](int x, int y) {
    const auto first = rgba.begin() + (y * 5 + x) * 4;
    return std::vector<int>(first, first + 4);
  };
  // The four pixels sit at the seams: (3,3) is the last of the first block, (4,0) and (0,4) are
  // the first of their blocks, and (4,4) is the only pixel of the fourth block inside the texture.
  EXPECT_EQ(at(3, 3), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(at(4, 0), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(at(0, 4), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(at(4, 4), (std::vector<int>{255, 255, 255, 255}));
}

TEST(ReadNativeTexture, KeepsTheHeaderFieldsAndTheBytes) {
  const Header header{kD3D9, kPal4 | kC8888 | kMipmaps, 41, 3, 2, 4, 2, kFlagAlpha};
  // Each row starts on a new byte, so three 4-bit pixels take two bytes and the 3x2 level takes
  // four. The next level is 1x1 and takes one byte. What follows the declared levels must come
  // back as trailing bytes and not be dropped.
  const std::string body = Body(header, kPal4Palette, {Bytes({0x21, 0x03, 0x54, 0x06}), Bytes({0x07})}) + "tail";
  const NativeTexture t = Read(body);
  EXPECT_EQ(t.platform, kD3D9);
  EXPECT_EQ(t.filter, 0x02);
  EXPECT_EQ(t.addressing, 0x11);
  EXPECT_EQ(t.name, "lights");
  EXPECT_EQ(t.mask, "");
  EXPECT_EQ(t.rasterFormat, kPal4 | kC8888 | kMipmaps);
  EXPECT_EQ(t.d3dFormat, 41u);
  // On D3D9 the word after the raster format is the D3D format and the alpha mark sits in the last
  // byte, so hasAlpha stays 0 although the texture carries kFlagAlpha.
  EXPECT_EQ(t.hasAlpha, 0u);
  EXPECT_EQ(t.width, 3);
  EXPECT_EQ(t.height, 2);
  EXPECT_EQ(t.depth, 4);
  EXPECT_EQ(t.mipLevels, 2);
  EXPECT_EQ(t.rasterType, 4);
  EXPECT_EQ(t.flags, kFlagAlpha);
  EXPECT_EQ(t.header, body.substr(0, kHeaderBytes));
  EXPECT_EQ(t.palette, kPal4Palette);
  EXPECT_EQ(t.levels, (std::vector<std::string>{Bytes({0x21, 0x03, 0x54, 0x06}), Bytes({0x07})}));
  EXPECT_EQ(t.trailing, "tail");
}

TEST(ReadNativeTexture, RefusesDamagedTextures) {
  const Header c8888{kD3D9, kC8888, 21, 4, 4, 32};
  // Exactly what a 4x4 level needs at four bytes a pixel. The 60-byte case falls one pixel short,
  // and the second level, 2x2, needs 16 bytes and gets 15.
  const std::string full(64, '\x7F');
  std::string pastTheEnd = Body(c8888, "", {full});
  // Keeps the header, the size word that still says 64, and ten bytes of pixels, so the claim and
  // the bytes disagree.
  pastTheEnd.resize(kHeaderBytes + 4 + 10);
  const struct {
    const char* what;
    std::string body;
    const char* says;
  } cases[] = {
      {"a level smaller than its pixels need", Body(c8888, "", {full.substr(0, 60)}), "level 0 holds 60 bytes"},
      {"a level size past the end", pastTheEnd, "level 0 claims 64 bytes"},
      {"a second level missing", Body({kD3D9, kC8888, 21, 4, 4, 32, 2}, "", {full}), "before level 1"},
      {"a second level too small", Body({kD3D9, kC8888, 21, 4, 4, 32, 2}, "", {full, full.substr(0, 15)}),
       "level 1 holds 15 bytes"},
      {"a DXT1 level under one block", Body({kD3D9, kC565, kFourCCDXT1, 2, 2, 16}, "", {Bytes({0, 0, 0, 0, 0, 0, 0})}),
       "level 0 holds 7 bytes"},
      {"a palette cut short", Body({kD3D9, kPal8 | kC8888, 41, 1, 1, 8}, std::string(500, '\0'), {}), "palette"},
      {"both palette flags", Body({kD3D9, kPal8 | kPal4, 41, 1, 1, 8}, std::string(1024, '\0'), {Bytes({0})}),
       "both palette flags"},
      {"a depth that does not fit the format", Body({kD3D9, kC8888, 21, 4, 4, 16}, "", {full}), "depth 16"},
      {"no mip levels", Body({kD3D9, kC8888, 21, 4, 4, 32, 0}, "", {}), "no mip levels"},
      {"a side of 0 pixels", Body({kD3D9, kC8888, 21, 0, 4, 32}, "", {full}), "a side is 0"},
      {"a header cut short", Body(c8888, "", {full}).substr(0, 40), "header"},
      {"an unknown platform", Body({0, kC8888, 21, 4, 4, 32}, "", {full}), "platform id 0x0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NativeTextureResult result = ReadNativeTexture(c.body);
    ASSERT_TRUE(std::holds_alternative<RasterError>(result)) << Message(result);
    // Looks for a part of the message only, enough to tell that the body was refused for the
    // intended reason and not for an earlier one.
    EXPECT_NE(Message(result).find(c.says), std::string::npos) << Message(result);
  }
}

TEST(ReadNativeTexture, NamesAnotherPlatform) {
  std::string xbox;
  // The platform word is the first in the body, and the PS2 case has only eight bytes. The
  // platform therefore has to be named before the length of the header is judged, or that case
  // would come back as an error.
  w::PutU32(xbox, 5);
  xbox += std::string(100, '\0');
  std::string gameCube;
  w::PutU32(gameCube, 6);
  gameCube += std::string(100, '\0');
  const struct {
    std::string body;
    const char* name;
  } cases[] = {{Bytes({'P', 'S', '2', 0, 2, 0x11, 0, 0}), "PS2"}, {xbox, "Xbox"}, {gameCube, "GameCube"}};
  for (const auto& c : cases) {
    const NativeTextureResult result = ReadNativeTexture(c.body);
    ASSERT_TRUE(std::holds_alternative<OtherPlatform>(result)) << Message(result);
    EXPECT_EQ(std::get<OtherPlatform>(result).name, c.name);
  }
}

// A layout this module does not decode is still read whole, so a caller can
// leave it as it is; decoding it is refused.
TEST(DecodeLevel0, RefusesARasterItDoesNotKnow) {
  const std::string bodies[] = {
      Body({kD3D9, 0x0700, 0, 1, 1, 32}, "", {Bytes({1, 2, 3, 4})}),
      Body({kD3D8, kC565, 0, 4, 4, 16, 1, 2}, "", {std::string(16, '\0')}),  // compression 2
      Body({kD3D9, kC565, 0, 4, 4, 16, 1, kFlagCompressed}, "", {std::string(16, '\0')}),
  };
  for (const std::string& body : bodies) {
    // Read adds a failure of its own if the reader refuses the body, so this passes only when
    // reading succeeds and decoding does not.
    const ImageResult result = DecodeLevel0(Read(body));
    ASSERT_TRUE(std::holds_alternative<RasterError>(result));
    EXPECT_NE(Message(result).find("not a raster this can decode"), std::string::npos) << Message(result);
  }
}

// The texture's fields are public; a level or palette made too small after
// reading is refused rather than read past.
TEST(DecodeLevel0, RechecksATextureChangedAfterReading) {
  NativeTexture shortLevel = Read(Body({kD3D9, kC8888, 21, 2, 1, 32}, "", {std::string(8, '\0')}));
  // A 2x1 texture at four bytes a pixel needs 8 bytes, so 7 is one short. The palette below is cut
  // to 1020 bytes, 255 entries, while its one pixel asks for entry 255, the one that is gone.
  shortLevel.levels[0].resize(7);
  NativeTexture noLevels = shortLevel;
  noLevels.levels.clear();
  NativeTexture shortPalette = Read(Body({kD3D9, kPal8 | kC8888, 41, 1, 1, 8}, Palette(256, {}), {Bytes({255})}));
  shortPalette.palette.resize(1020);
  for (const NativeTexture& t : {shortLevel, noLevels, shortPalette}) {
    EXPECT_TRUE(std::holds_alternative<RasterError>(DecodeLevel0(t)));
  }
}

// What decoding allocates is bounded, whatever sides a file claims.
TEST(DecodeLevel0, RefusesMorePixelsThanItDecodes) {
  // 4097 pixels need 1025 blocks across and 4096 need 1024 down, at 8 bytes a block. The level is
  // complete so that reading succeeds and the refusal comes from the decoder's limit, one column
  // past 4096x4096.
  const std::string level(std::size_t{1025} * 1024 * 8, '\0');
  const ImageResult result =
      DecodeLevel0(Read(Body({kD3D9, kC565, kFourCCDXT1, 4097, 4096, 16, 1, kFlagCompressed}, "", {level})));
  ASSERT_TRUE(std::holds_alternative<RasterError>(result));
  EXPECT_NE(Message(result).find("4097x4096"), std::string::npos) << Message(result);
}

Image Sample(std::uint32_t width, std::uint32_t height) {
  Image image{width, height, {}};
  // Steps of 37 wrap at 256 and start 5, 42, 79, 116, 153. As 37 is odd, no value returns within
  // 256 bytes, so swapped channels or shifted pixels cannot go unnoticed in these small images.
  for (std::uint32_t i = 0; i < width * height * 4; ++i) image.rgba.push_back(static_cast<std::uint8_t>(i * 37 + 5));
  return image;
}

TEST(WriteNativeTexture, ReadsBackWithTheImageAndItsMipmaps) {
  const Image image = Sample(5, 3);
  for (std::uint32_t platform : {kD3D8, kD3D9}) {
    SCOPED_TRACE(platform);
    const BytesResult written = WriteNativeTexture(platform, "vehiclespclights_on", "mask", 0x02, 0x11, image);
    // The text after the assertion is evaluated only when it fails, so fetching the error there
    // cannot throw on a good result.
    ASSERT_TRUE(std::holds_alternative<std::string>(written)) << std::get<RasterError>(written).message;
    const NativeTexture t = Read(std::get<std::string>(written));
    EXPECT_EQ(t.platform, platform);
    EXPECT_EQ(t.name, "vehiclespclights_on");
    EXPECT_EQ(t.mask, "mask");
    EXPECT_EQ(t.filter, 0x02);
    EXPECT_EQ(t.addressing, 0x11);
    EXPECT_EQ(t.rasterFormat, 0x8500u) << "8888 with the flag that says its levels are stored";
    EXPECT_EQ(t.depth, 32);
    EXPECT_EQ(t.rasterType, 4);
    // Both platforms use the same two places in the header with different meanings, so only the
    // fields that belong to the platform are checked.
    if (platform == kD3D9) {
      EXPECT_EQ(t.d3dFormat, 21u);
      EXPECT_EQ(t.flags, kFlagAlpha);
    } else {
      EXPECT_EQ(t.hasAlpha, 1u);
      EXPECT_EQ(t.compression, 0);
    }
    // 5x3, 2x1, 1x1.
    EXPECT_EQ(t.mipLevels, 3);
    ASSERT_EQ(t.levels.size(), 3u);
    EXPECT_EQ(t.levels[0].size(), 60u);
    EXPECT_EQ(t.levels[1].size(), 8u);
    EXPECT_EQ(t.levels[2].size(), 4u);
    EXPECT_EQ(t.trailing, "");
    const ImageResult decoded = DecodeLevel0(t);
    ASSERT_TRUE(std::holds_alternative<Image>(decoded)) << Message(decoded);
    EXPECT_EQ(std::get<Image>(decoded).width, 5u);
    EXPECT_EQ(std::get<Image>(decoded).height, 3u);
    EXPECT_EQ(std::get<Image>(decoded).rgba, image.rgba);
  }
}

// The levels asked for, never past 1x1; the flag that says levels are stored
// on exactly when more than one is.
TEST(WriteNativeTexture, StoresTheLevelsAskedForAndSaysSo) {
  // A 5x3 image has three levels, 5x3, 2x1 and 1x1, which take 60, 8 and 4 bytes. Asking for 9 or
  // for kAllLevels gives the same three.
  const struct {
    std::uint32_t asked;
    std::uint32_t rasterFormat;
    std::vector<std::size_t> levelBytes;
  } cases[] = {
      {1, 0x0500, {60}},
      {2, 0x8500, {60, 8}},
      {3, 0x8500, {60, 8, 4}},
      {9, 0x8500, {60, 8, 4}},
      {kAllLevels, 0x8500, {60, 8, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const BytesResult written = WriteNativeTexture(kD3D9, "t", "", 0, 0, Sample(5, 3), c.asked);
    ASSERT_TRUE(std::holds_alternative<std::string>(written));
    const NativeTexture t = Read(std::get<std::string>(written));
    EXPECT_EQ(t.rasterFormat, c.rasterFormat);
    EXPECT_EQ(t.mipLevels, c.levelBytes.size());
    std::vector<std::size_t> sizes;
    for (const std::string& level : t.levels) sizes.push_back(level.size());
    EXPECT_EQ(sizes, c.levelBytes);
    EXPECT_EQ(t.trailing, "");
  }
  EXPECT_TRUE(std::holds_alternative<RasterError>(WriteNativeTexture(kD3D9, "t", "", 0, 0, Sample(5, 3), 0)))
      << "no level at all";
}

// Each smaller level is the rounded mean of its box, stored B, G, R, A; at an
// odd side the last box takes the extra pixel too.
TEST(WriteNativeTexture, BoxFiltersEachLevel) {
  // In the 2x2 image red adds up to 400 and gives 100, green 10 / 4 = 2.5 rounds to 3, and alpha
  // 255 / 4 = 63.75 rounds to 64. Colours are not weighted by alpha: three of the four pixels are
  // fully transparent and still count. In the 3x1 image the single box covers 3, 6 and 9 and gives
  // 6; the first two alone would give 5.
  const struct {
    Image image;
    std::string level1;
  } cases[] = {
      {{2, 2, {0, 1, 255, 0, 100, 2, 255, 0, 200, 3, 255, 0, 100, 4, 255, 255}}, Bytes({255, 3, 100, 64})},
      {{3, 1, {3, 0, 0, 255, 6, 0, 0, 255, 9, 0, 0, 255}}, Bytes({0, 0, 6, 255})},
  };
  for (const auto& c : cases) {
    const BytesResult written = WriteNativeTexture(kD3D9, "t", "", 0, 0, c.image);
    ASSERT_TRUE(std::holds_alternative<std::string>(written));
    const NativeTexture t = Read(std::get<std::string>(written));
    ASSERT_EQ(t.levels.size(), 2u);
    EXPECT_EQ(t.levels[1], c.level1);
  }
}

TEST(WriteNativeTexture, RefusesWhatItCannotWriteWhole) {
  const Image good = Sample(2, 2);
  Image badSize = good;
  badSize.rgba.pop_back();
  const std::string name31(31, 'n');
  // One byte more than fits: the field has 32 bytes and its last is kept for the terminator, which
  // is why 31 is accepted below.
  const std::string name32(32, 'n');
  const struct {
    const char* what;
    std::uint32_t platform;
    std::string name;
    std::string mask;
    Image image;
  } cases[] = {
      {"a name of 32 bytes", kD3D9, name32, "", good},
      {"a mask of 32 bytes", kD3D9, "t", name32, good},
      {"an empty name", kD3D9, "", "", good},
      {"a NUL in the name", kD3D9, std::string("a\0b", 3), "", good},
      {"another platform", kXbox, "t", "", good},
      {"an empty image", kD3D9, "t", "", Image{}},
      {"pixels that do not match the sides", kD3D9, "t", "", badSize},
      {"a side over 65535", kD3D9, "t", "", Image{65536, 1, std::vector<std::uint8_t>(65536 * 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has one thing wrong. The image with a side of 65536 does hold all its pixels, so
    // only the side, too large for the header's 16 bits, can be the reason.
    EXPECT_TRUE(std::holds_alternative<RasterError>(WriteNativeTexture(c.platform, c.name, c.mask, 0, 0, c.image)));
  }
  // The longest name that fits is kept whole.
  const BytesResult written = WriteNativeTexture(kD3D9, name31, name31, 0, 0, good);
  ASSERT_TRUE(std::holds_alternative<std::string>(written));
  EXPECT_EQ(Read(std::get<std::string>(written)).name, name31);
  EXPECT_EQ(Read(std::get<std::string>(written)).mask, name31);
}

// The chunk carries the caller's stamp, and a dictionary holding it lists the
// texture.
TEST(NativeTextureChunk, WrapsTheStructForADictionary) {
  const std::uint32_t stamp = 0x1803FFFF;
  const BytesResult body = WriteNativeTexture(kD3D9, "vehiclespclights_on", "", 0x02, 0x11, Sample(4, 4));
  ASSERT_TRUE(std::holds_alternative<std::string>(body));
  const std::string& structBody = std::get<std::string>(body);
  const BytesResult wrapped = NativeTextureChunk(structBody, stamp);
  ASSERT_TRUE(std::holds_alternative<std::string>(wrapped));

  std::string expected;
  // The outer size counts all that follows its own header: the Struct's 12-byte header, its body,
  // and the 12-byte header of the empty Extension at the end, hence the 24.
  for (std::uint32_t word : {chunk::kTextureNative, static_cast<std::uint32_t>(structBody.size() + 24), stamp,
                             chunk::kStruct, static_cast<std::uint32_t>(structBody.size()), stamp}) {
    w::PutU32(expected, word);
  }
  expected += structBody;
  for (std::uint32_t word : {chunk::kExtension, 0u, stamp}) w::PutU32(expected, word);
  EXPECT_EQ(std::get<std::string>(wrapped), expected);

  w::Chunk dictionary = w::DictionaryChunk({"body"});
  dictionary.children.front().data[0] = 2;  // the texture count
  w::Chunk native;
  // The bytes already have their chunk headers, so they are put into the dictionary as they stand,
  // without another header around them.
  native.headerless = true;
  native.data = std::get<std::string>(wrapped);
  // Goes in before the dictionary's last child and so after "body", the order in which the names
  // are expected back.
  dictionary.children.insert(dictionary.children.end() - 1, native);
  const DictionaryResult read = ReadDictionary(w::Serialize(dictionary), "car.txd");
  ASSERT_TRUE(std::holds_alternative<Dictionary>(read)) << std::get<ReadError>(read).message;
  EXPECT_EQ(std::get<Dictionary>(read).textures, (std::vector<std::string>{"body", "vehiclespclights_on"}));
}

}  // namespace
}  // namespace modelfile
