/*
 * Parses a PC Texture Native Struct body into fields, palette and level bytes, turns the top level
 * into RGBA, and builds new uncompressed bodies with a mipmap chain. Reading and decoding both go
 * through EncodingOf, which picks one layout from the platform, compression, palette and pixel
 * fields; Info then gives the bit or block size that the checks and the decoders share. The
 * decoders index raw memory with no bounds checks of their own, so DecodeLevel0 must run its
 * checks before it calls them. Writing sizes the body first, then halves the image level by level,
 * and the result reads back as kBgra.
 */
#include "modelfile/raster.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "modelfile/chunks.hpp"
#include "modelfile/writer.hpp"
#include "text/bytes.hpp"
#include "text/text.hpp"

namespace modelfile {

namespace {

using namespace raster;

// Decoding allocates four bytes a pixel, up to eight times what a compressed
// level holds; this keeps that within what a 32-bit process can spare, far
// above any vehicle texture.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{4096} * 4096;

constexpr std::uint32_t kRasterTypeTexture = 4;
constexpr std::size_t kPal8Bytes = 256 * 4;
// A 4-bit palette is stored with 32 entries, of which the indices reach 16.
constexpr std::size_t kPal4Bytes = 32 * 4;
// Decoding asks for these 64 bytes, but ReadNativeTexture still steps over the full 128; otherwise
// it would take the palette's tail for the first level's size.
constexpr std::size_t kPal4UsedBytes = 16 * 4;

// How a level's bytes are laid out; kUnknown for a combination not decoded here.
enum class Encoding {
  // The Bgr names give the byte order in memory, blue first; DecodePixels swaps it to RGBA.
  kUnknown, kDxt1, kDxt3, kDxt5, kBgra, kBgrx, kBgr, k1555, k565, k4444, k555, kLum8, kPal8, kPal4
};

struct EncodingInfo {
  const char* name;
  std::uint32_t bits;  // bits a pixel, which the depth must state; 0 for blocks
  std::uint32_t blockBytes;  // bytes a 4x4 block; 0 for pixels
};

EncodingInfo Info(Encoding encoding) {
  switch (encoding) {
    case Encoding::kDxt1: return {"DXT1", 0, 8};
    case Encoding::kDxt3: return {"DXT3", 0, 16};
    case Encoding::kDxt5: return {"DXT5", 0, 16};
    case Encoding::kBgra: return {"C8888", 32, 0};
    case Encoding::kBgrx: return {"C888", 32, 0};
    case Encoding::kBgr: return {"C888", 24, 0};
    case Encoding::k1555: return {"C1555", 16, 0};
    case Encoding::k565: return {"C565", 16, 0};
    case Encoding::k4444: return {"C4444", 16, 0};
    case Encoding::k555: return {"C555", 16, 0};
    case Encoding::kLum8: return {"LUM8", 8, 0};
    case Encoding::kPal8: return {"PAL8", 8, 0};
    case Encoding::kPal4: return {"PAL4", 4, 0};
    case Encoding::kUnknown: break;
  }
  return {"unknown", 0, 0};
}

// Compression decides first (D3D8's compression byte, D3D9's FourCC), then the
// palette flags, then the raster format's pixel bits. D3D9's format number
// for an uncompressed raster repeats what the raster format says and is kept
// but not consulted.
Encoding EncodingOf(const NativeTexture& t) {
  if (t.platform == kD3D8) {
    switch (t.compression) {
      case 0: break;
      case 1: return Encoding::kDxt1;
      case 3: return Encoding::kDxt3;
      case 5: return Encoding::kDxt5;
      default: return Encoding::kUnknown;
    }
  } else if (t.platform == kD3D9) {
    if (t.d3dFormat == kFourCCDXT1) return Encoding::kDxt1;
    if (t.d3dFormat == kFourCCDXT3) return Encoding::kDxt3;
    if (t.d3dFormat == kFourCCDXT5) return Encoding::kDxt5;
    // Compressed, but with none of the FourCCs above: going on to the raster format would have
    // block data read as plain pixels.
    if (t.flags & kFlagCompressed) return Encoding::kUnknown;
  } else {
    return Encoding::kUnknown;
  }
  const std::uint32_t palette = t.rasterFormat & (kPal8 | kPal4);
  if (palette == kPal8) return Encoding::kPal8;
  if (palette == kPal4) return Encoding::kPal4;
  // Not 0 and equal to neither flag means that both are set, which ReadNativeTexture refuses with
  // a message of its own.
  if (palette != 0) return Encoding::kUnknown;
  switch (t.rasterFormat & kPixelMask) {
    case kC8888: return Encoding::kBgra;
    // Any depth but 24 lands on the 4-byte layout, where DepthFault then refuses it unless it is
    // 32.
    case kC888: return t.depth == 24 ? Encoding::kBgr : Encoding::kBgrx;
    case kC1555: return Encoding::k1555;
    case kC565: return Encoding::k565;
    case kC4444: return Encoding::k4444;
    case kC555: return Encoding::k555;
    case kLum8: return Encoding::kLum8;
    default: return Encoding::kUnknown;
  }
}

std::uint32_t LevelSide(std::uint32_t side, std::size_t level) {
  // The level count is a byte and may pass 31, and shifting a 32-bit value by 32 or more is
  // undefined. A side stops at 1: 20 gives 2 at level 3 and 1 at level 5, where the shift alone
  // gives 0.
  return level >= 32 ? 1 : std::max<std::uint32_t>(1, side >> level);
}

// Bytes a level of w x h pixels needs. Blocks are whole even for a texture
// under 4x4; a 4-bit row starts on a byte of its own.
std::uint64_t NeededBytes(Encoding encoding, std::uint32_t w, std::uint32_t h) {
  const EncodingInfo info = Info(encoding);
  // A 10x6 DXT1 level is 3 blocks across and 2 down, so 6 * 8 = 48 bytes.
  if (info.blockBytes != 0) return std::uint64_t{(w + 3) / 4} * ((h + 3) / 4) * info.blockBytes;
  // The division comes before the multiplication by h, so the rounding is per row: 5 pixels of 4
  // bits are 20 bits, hence 3 bytes a row. DecodePixels steps its rows by the same formula, and
  // the two must stay alike.
  return (std::uint64_t{w} * info.bits + 7) / 8 * h;
}

std::string Label(const NativeTexture& t) { return "texture " + text::Quote(t.name) + ": "; }

// Why the texture's depth cannot be right for its encoding, or "".
std::string DepthFault(const NativeTexture& t, Encoding encoding) {
  const EncodingInfo info = Info(encoding);
  // Info gives 0 bits for the block formats and for kUnknown, so neither has its depth checked.
  if (info.bits == 0 || t.depth == info.bits) return {};
  return Label(t) + "depth " + std::to_string(t.depth) + " does not fit " + info.name + " (" +
         std::to_string(info.bits) + " bits)";
}

// Why level `index` of `size` bytes is too small for its pixels, or "".
std::string LevelFault(const NativeTexture& t, Encoding encoding, std::size_t index, std::uint64_t size) {
  const std::uint32_t w = LevelSide(t.width, index);
  const std::uint32_t h = LevelSide(t.height, index);
  const std::uint64_t needed = NeededBytes(encoding, w, h);
  // A level may hold more than it needs; the surplus stays in its bytes and decoding does not
  // reach it.
  if (size >= needed) return {};
  return Label(t) + "level " + std::to_string(index) + " holds " + std::to_string(size) + " bytes, but " +
         std::to_string(w) + "x" + std::to_string(h) + " " + Info(encoding).name + " pixels need " +
         std::to_string(needed);
}

using text::binary::U32At;
using text::binary::UpToNul;

// Little-endian, and the caller must have two bytes at p. The parameter is unsigned char so that a
// byte of 0x80 or more is not sign-extended into the result.
std::uint16_t U16At(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }


// ---- decoding ----

using Rgba = std::array<std::uint8_t, 4>;

// The top bits are repeated in the freed low ones so that the range reaches both ends: 31 gives
// 248 | 7 = 255, where the shift alone would stop at 248, and 0 stays 0.
std::uint8_t Expand5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t Expand6(std::uint32_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }
std::uint8_t Expand4(std::uint32_t v) { return static_cast<std::uint8_t>(v * 17); }

// The pixel buffer must already have its full size, and x and y must lie inside the image; neither
// is checked here.
void Put(Image& image, std::uint32_t x, std::uint32_t y, const Rgba& pixel) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  std::copy(pixel.begin(), pixel.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(at));
}

// The red shift has no mask, so c must fit 16 bits, as it does coming from U16At.
Rgba From565(std::uint32_t c) { return {Expand5(c >> 11), Expand6((c >> 5) & 0x3F), Expand5(c & 0x1F), 255}; }

// The two weights must add up to the divisor, which keeps the result within a byte. The division
// rounds down: Mix(255, 2, 0, 1, 3) is 510 / 3 = 170.
std::uint8_t Mix(std::uint32_t a, std::uint32_t wa, std::uint32_t b, std::uint32_t wb, std::uint32_t divisor) {
  return static_cast<std::uint8_t>((a * wa + b * wb) / divisor);
}

// The four colours of a DXT colour block. Only DXT1 has the three-colour mode
// (colour 0 not above colour 1), whose fourth colour is transparent black.
std::array<Rgba, 4> ColourTable(const unsigned char* block, bool threeColourMode) {
  const std::uint32_t c0 = U16At(block);
  const std::uint32_t c1 = U16At(block + 2);
  std::array<Rgba, 4> table{From565(c0), From565(c1), Rgba{}, Rgba{}};
  const Rgba& a = table[0];
  const Rgba& b = table[1];
  // DXT3 and DXT5 use the two thirds blends whatever the order of their end colours, so the
  // comparison counts only for DXT1.
  if (!threeColourMode || c0 > c1) {
    for (int i = 0; i < 3; ++i) {
      table[2][i] = Mix(a[i], 2, b[i], 1, 3);
      table[3][i] = Mix(a[i], 1, b[i], 2, 3);
    }
    table[2][3] = table[3][3] = 255;
  } else {
    for (int i = 0; i < 3; ++i) table[2][i] = Mix(a[i], 1, b[i], 1, 2);
    table[2][3] = 255;
    table[3] = {0, 0, 0, 0};
  }
  return table;
}

// The 16 alphas of a DXT3 (explicit 4-bit) or DXT5 (interpolated) alpha block.
std::array<std::uint8_t, 16> AlphaBlock(const unsigned char* block, Encoding encoding) {
  std::array<std::uint8_t, 16> alpha{};
  if (encoding == Encoding::kDxt3) {
    // Two pixels share a byte, the earlier one in the low nibble: pixel 5 is the high nibble of
    // byte 2.
    for (int i = 0; i < 16; ++i) alpha[i] = Expand4((block[i / 2] >> (4 * (i % 2))) & 0x0F);
    return alpha;
  }
  const std::uint32_t a0 = block[0];
  const std::uint32_t a1 = block[1];
  std::array<std::uint8_t, 8> table{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
  // The order of the two end alphas selects the table. With 140 above 0, six blends fill it, from
  // 140 * 6 / 7 = 120 at entry 2 down to 20 at entry 7. With 0 and 100 there are four blends, 20
  // to 80, and the last two entries are fixed at 0 and 255.
  if (a0 > a1) {
    for (std::uint32_t i = 2; i < 8; ++i) table[i] = Mix(a0, 8 - i, a1, i - 1, 7);
  } else {
    for (std::uint32_t i = 2; i < 6; ++i) table[i] = Mix(a0, 6 - i, a1, i - 1, 5);
    table[6] = 0;
    table[7] = 255;
  }
  std::uint64_t bits = 0;
  // A 3-bit index can straddle two bytes, so the six index bytes are joined into one 48-bit number
  // first. Going from the last byte down leaves block[2] lowest, where pixel 0 has its bits; pixel
  // 5 takes bits 15 to 17, out of block[3] and block[4].
  for (int i = 5; i >= 0; --i) bits = (bits << 8) | block[2 + i];
  for (int i = 0; i < 16; ++i) alpha[i] = table[(bits >> (3 * i)) & 7];
  return alpha;
}

// Walks the blocks in rows from the top left and writes the 16 pixels of a block through Put. The
// level must already have passed LevelFault, since nothing here knows how many bytes data has.
void DecodeBlocks(const unsigned char* data, Encoding encoding, Image& image) {
  const bool dxt1 = encoding == Encoding::kDxt1;
  const std::uint32_t blockBytes = Info(encoding).blockBytes;
  const std::uint32_t across = (image.width + 3) / 4;
  const std::uint32_t down = (image.height + 3) / 4;
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const unsigned char* block = data + (std::size_t{by} * across + bx) * blockBytes;
      std::array<std::uint8_t, 16> alpha{};
      if (!dxt1) alpha = AlphaBlock(block, encoding);
      // In DXT3 and DXT5 the first 8 bytes of a block are its alphas and the colour block follows
      // them.
      const unsigned char* colour = dxt1 ? block : block + 8;
      const std::array<Rgba, 4> table = ColourTable(colour, dxt1);
      const std::uint32_t indices = static_cast<std::uint32_t>(U16At(colour + 4)) |
                                    static_cast<std::uint32_t>(U16At(colour + 6)) << 16;
      // Indices are 2 bits a pixel, row by row, with pixel 0 in the lowest bits: pixel 6 uses bits
      // 12 and 13 and stands at column 2 of the block's second row.
      for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t x = bx * 4 + i % 4;
        const std::uint32_t y = by * 4 + i / 4;
        // The last blocks can reach past the image: at width 6 the second block covers columns 4
        // to 7, and 6 and 7 must be dropped, or Put would write them into the next row or past the
        // buffer.
        if (x >= image.width || y >= image.height) continue;
        Rgba pixel = table[(indices >> (2 * i)) & 3];
        // ColourTable gave this pixel an alpha of 255, which the block's own alpha replaces.
        if (!dxt1) pixel[3] = alpha[i];
        Put(image, x, y, pixel);
      }
    }
  }
}

// Splits a 16-bit pixel into channels widened to 8 bits. The default case stands for k4444, so a
// new 16-bit encoding needs a case of its own here; its top nibble is alpha, and v must fit 16
// bits because that shift is not masked.
Rgba Pixel16(Encoding encoding, std::uint32_t v) {
  switch (encoding) {
    case Encoding::k1555:
      return {Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F),
              static_cast<std::uint8_t>((v & 0x8000) ? 255 : 0)};
    case Encoding::k555: return {Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F), 255};
    case Encoding::k565: return From565(v);
    default:  // k4444
      return {Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF), Expand4(v >> 12)};
  }
}

// Palette entries are stored as R, G, B, A, so unlike the direct 32-bit pixels they are copied
// without a swap. DecodeLevel0 has made sure that the palette covers the highest index: 255 for
// kPal8, 15 for kPal4.
Rgba PaletteEntry(const std::string& palette, std::uint32_t index) {
  Rgba entry;
  for (std::size_t i = 0; i < 4; ++i) entry[i] = static_cast<std::uint8_t>(palette[index * 4 + i]);
  return entry;
}

// Handles the encodings that have a bit count, one pixel at a time. It relies on LevelFault having
// accepted the level, and on the palette check for the two indexed formats.
void DecodePixels(const unsigned char* data, Encoding encoding, const std::string& palette, Image& image) {
  const std::uint32_t bits = Info(encoding).bits;
  const std::size_t rowBytes = (std::size_t{image.width} * bits + 7) / 8;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const unsigned char* row = data + rowBytes * y;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Multiplying before dividing lets one formula serve 4-bit pixels too: pixel 5 starts at bit
      // 20, so it is in byte 2, and its odd x then picks the high nibble.
      const unsigned char* p = row + std::size_t{x} * bits / 8;
      Rgba pixel{};
      switch (encoding) {
        case Encoding::kBgra: pixel = {p[2], p[1], p[0], p[3]}; break;
        case Encoding::kBgrx:
        case Encoding::kBgr: pixel = {p[2], p[1], p[0], 255}; break;
        case Encoding::kLum8: pixel = {p[0], p[0], p[0], 255}; break;
        case Encoding::kPal8: pixel = PaletteEntry(palette, p[0]); break;
        // Two pixels a byte, the left one in the low nibble.
        case Encoding::kPal4: pixel = PaletteEntry(palette, (p[0] >> (4 * (x % 2))) & 0x0F); break;
        // The remaining encodings are the 16-bit ones, so two bytes can be read at p.
        default: pixel = Pixel16(encoding, U16At(p)); break;
      }
      Put(image, x, y, pixel);
    }
  }
}

// ---- writing ----

using text::binary::PutU16;
using text::binary::PutU32;
using text::binary::PutU8;

// Each pixel the mean of its 2x2 box; at an odd side the last box takes the
// extra row or column too, so no source pixel is left out.
Image Halve(const Image& src) {
  Image dst;
  dst.width = std::max<std::uint32_t>(1, src.width / 2);
  dst.height = std::max<std::uint32_t>(1, src.height / 2);
  dst.rgba.resize(std::size_t{dst.width} * dst.height * 4);
  // Gives the first and last source index, both included, that destination index d averages. A
  // side of 5 becomes 2: index 0 takes 0 to 1 and index 1 takes 2 to 4. A side of 1 stays 1 and
  // takes just index 0, so a 4x1 image still halves to 2x1.
  const auto span = [](std::uint32_t d, std::uint32_t dSide, std::uint32_t sSide) {
    const std::uint32_t first = std::min(2 * d, sSide - 1);
    const std::uint32_t last = d + 1 == dSide ? sSide - 1 : std::min(2 * d + 1, sSide - 1);
    return std::make_pair(first, last);
  };
  for (std::uint32_t y = 0; y < dst.height; ++y) {
    const auto [y0, y1] = span(y, dst.height, src.height);
    for (std::uint32_t x = 0; x < dst.width; ++x) {
      const auto [x0, x1] = span(x, dst.width, src.width);
      const std::uint32_t count = (x1 - x0 + 1) * (y1 - y0 + 1);
      for (std::size_t c = 0; c < 4; ++c) {
        std::uint32_t sum = 0;
        for (std::uint32_t sy = y0; sy <= y1; ++sy) {
          for (std::uint32_t sx = x0; sx <= x1; ++sx) sum += src.rgba[(std::size_t{sy} * src.width + sx) * 4 + c];
        }
        // Adding half the count rounds to the nearest value instead of down: a sum of 10 over 4
        // pixels gives 12 / 4 = 3. Alpha is averaged like the colours, which are not weighted by
        // it.
        dst.rgba[(std::size_t{y} * dst.width + x) * 4 + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return dst;
}

// A mask may be empty; a name is checked for that first.
std::string TextureNameFault(std::string_view text, std::string_view what) {
  if (text.empty()) return {};
  return NameFaultWords(text, kMaxTextureNameBytes, what);
}

}  // namespace

bool IsPcPlatform(std::uint32_t platform) { return platform == kD3D8 || platform == kD3D9; }

std::string PlatformName(std::uint32_t platform) {
  switch (platform) {
    case kPS2: return "PS2";
    case kXbox: return "Xbox";
    case kGameCube: return "GameCube";
    default: return "platform " + std::to_string(platform);
  }
}

// Reads front to back: platform, fixed header, optional palette, then the size and bytes of each
// level. From the palette on, pos never passes the body's end, so body.size() - pos cannot wrap in
// the checks below.
NativeTextureResult ReadNativeTexture(std::string_view body) {
  if (body.size() < 4) {
    return RasterError{"Texture Native Struct of " + std::to_string(body.size()) + " bytes has no platform id"};
  }
  const std::uint32_t platform = U32At(body, chunk::kNativePlatformAt);
  // Settled before the header's length is checked, so a console texture is reported as
  // OtherPlatform even when its body is shorter than a PC header.
  if (platform == kPS2 || platform == kXbox || platform == kGameCube) {
    return OtherPlatform{platform, PlatformName(platform)};
  }
  if (!IsPcPlatform(platform)) {
    return RasterError{"Texture Native platform id " + text::Hex(platform) + " is none this reader knows"};
  }
  if (body.size() < kHeaderBytes) {
    return RasterError{"Texture Native Struct of " + std::to_string(body.size()) + " bytes ends inside its " +
                       std::to_string(kHeaderBytes) + "-byte header"};
  }

  NativeTexture t;
  const auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(body[at]); };
  t.platform = platform;
  t.filter = u8(chunk::kNativeFilterAt);
  t.addressing = u8(chunk::kNativeAddressingAt);
  t.name = UpToNul(body.substr(chunk::kNativeNameAt, kNameBytes));
  t.mask = UpToNul(body.substr(chunk::kNativeMaskAt, kNameBytes));
  t.rasterFormat = U32At(body, chunk::kNativeRasterFormatAt);
  // Both 16-bit sides are taken in one read, width in the low half: 0x00400080 is 128 wide and 64
  // high.
  const std::uint32_t sides = U32At(body, chunk::kNativeSidesAt);
  t.width = static_cast<std::uint16_t>(sides & 0xFFFF);
  t.height = static_cast<std::uint16_t>(sides >> 16);
  t.depth = u8(chunk::kNativeDepthAt);
  t.mipLevels = u8(chunk::kNativeLevelsAt);
  t.rasterType = u8(chunk::kNativeRasterTypeAt);
  // The same two header places mean different things on the two platforms, so the other platform's
  // fields keep their 0.
  if (platform == kD3D8) {
    t.hasAlpha = U32At(body, chunk::kNativeAlphaOrFormatAt);
    t.compression = u8(chunk::kNativeCompressionOrFlagsAt);
  } else {
    t.d3dFormat = U32At(body, chunk::kNativeAlphaOrFormatAt);
    t.flags = u8(chunk::kNativeCompressionOrFlagsAt);
  }
  t.header = std::string(body.substr(0, kHeaderBytes));

  if (t.width == 0 || t.height == 0) {
    return RasterError{Label(t) + std::to_string(t.width) + "x" + std::to_string(t.height) + " pixels: a side is 0"};
  }
  if (t.mipLevels == 0) return RasterError{Label(t) + "no mip levels"};
  const Encoding encoding = EncodingOf(t);
  if (std::string fault = DepthFault(t, encoding); !fault.empty()) return RasterError{fault};

  std::size_t pos = kHeaderBytes;
  const std::uint32_t palette = t.rasterFormat & (kPal8 | kPal4);
  // With both flags set the palette's length is undecided, and without it the first level's start
  // is unknown, so reading cannot go on.
  if (palette == (kPal8 | kPal4)) {
    return RasterError{Label(t) + "raster format " + text::Hex(t.rasterFormat) + " has both palette flags"};
  }
  if (palette != 0) {
    const std::size_t bytes = palette == kPal8 ? kPal8Bytes : kPal4Bytes;
    if (body.size() - pos < bytes) {
      return RasterError{Label(t) + "the Struct ends inside the " + std::to_string(bytes) + "-byte palette"};
    }
    t.palette = std::string(body.substr(pos, bytes));
    pos += bytes;
  }
  for (std::size_t i = 0; i < t.mipLevels; ++i) {
    if (body.size() - pos < 4) {
      return RasterError{Label(t) + "the Struct ends before level " + std::to_string(i) + "'s size"};
    }
    const std::uint32_t size = U32At(body, pos);
    pos += 4;
    // Compared with what is left instead of adding size to pos, a sum that could overflow where
    // size_t has 32 bits.
    if (size > body.size() - pos) {
      return RasterError{Label(t) + "level " + std::to_string(i) + " claims " + std::to_string(size) +
                         " bytes, but the Struct holds " + std::to_string(body.size() - pos) + " more"};
    }
    // With an unknown layout the bytes needed cannot be worked out, but the stored size still
    // bounds the level, so the texture can be kept and its later levels found.
    if (encoding != Encoding::kUnknown) {
      if (std::string fault = LevelFault(t, encoding, i, size); !fault.empty()) return RasterError{fault};
    }
    t.levels.emplace_back(body.substr(pos, size));
    pos += size;
  }
  t.trailing = std::string(body.substr(pos));
  return t;
}

// The texture is checked again here: its fields are the caller's to change.
ImageResult DecodeLevel0(const NativeTexture& t) {
  const Encoding encoding = EncodingOf(t);
  if (encoding == Encoding::kUnknown) {
    return RasterError{Label(t) + "platform " + text::Hex(t.platform) + ", raster format " + text::Hex(t.rasterFormat) +
                       (t.platform == kD3D8 ? ", compression " + std::to_string(t.compression)
                                            : ", D3D format " + text::Hex(t.d3dFormat)) +
                       ": not a raster this can decode"};
  }
  if (std::string fault = DepthFault(t, encoding); !fault.empty()) return RasterError{fault};
  if (t.width == 0 || t.height == 0) return RasterError{Label(t) + "a side is 0 pixels"};
  // The product is taken in 64 bits, since two sides of 65535 come to more than 4 billion pixels.
  // The refusal has to come before the image is allocated.
  if (std::uint64_t{t.width} * t.height > kMaxDecodedPixels) {
    return RasterError{Label(t) + std::to_string(t.width) + "x" + std::to_string(t.height) + " pixels, more than the " +
                       std::to_string(kMaxDecodedPixels) + " a texture is decoded with"};
  }
  if (t.levels.empty()) return RasterError{Label(t) + "no mip levels"};
  // Just the top level is checked, because it is the one whose bytes are decoded.
  if (std::string fault = LevelFault(t, encoding, 0, t.levels[0].size()); !fault.empty()) return RasterError{fault};
  const std::size_t paletteNeeded =
      encoding == Encoding::kPal8 ? kPal8Bytes : encoding == Encoding::kPal4 ? kPal4UsedBytes : 0;
  if (t.palette.size() < paletteNeeded) {
    return RasterError{Label(t) + "palette of " + std::to_string(t.palette.size()) + " bytes, " +
                       std::to_string(paletteNeeded) + " needed"};
  }

  Image image;
  image.width = t.width;
  image.height = t.height;
  image.rgba.assign(std::size_t{image.width} * image.height * 4, 0);
  // Viewed as unsigned bytes, because where char is signed a value of 0x80 or more would turn
  // negative in the shifts and array indices.
  const auto* data = reinterpret_cast<const unsigned char*>(t.levels[0].data());
  if (Info(encoding).blockBytes != 0) {
    DecodeBlocks(data, encoding, image);
  } else {
    DecodePixels(data, encoding, t.palette, image);
  }
  return image;
}

// Checks the arguments, works out the body's exact length, then writes header and levels in file
// order. The sequence of Put calls is the layout that ReadNativeTexture reads by offset, so
// neither can change alone.
BytesResult WriteNativeTexture(std::uint32_t platform, std::string_view name, std::string_view mask,
                               std::uint8_t filter, std::uint8_t addressing, const Image& image,
                               std::uint32_t levels) {
  if (!IsPcPlatform(platform)) return RasterError{"platform id " + text::Hex(platform) + " is not a PC one (8 or 9)"};
  if (name.empty()) return RasterError{"a texture needs a name"};
  if (std::string fault = TextureNameFault(name, "texture name"); !fault.empty()) return RasterError{fault};
  if (std::string fault = TextureNameFault(mask, "mask name"); !fault.empty()) return RasterError{fault};
  if (levels == 0) return RasterError{"a texture needs a level"};
  // The header stores each side in 16 bits; a larger one would be cut when written.
  const std::uint32_t maxSide = std::numeric_limits<std::uint16_t>::max();
  if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide) {
    return RasterError{"an image of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                       " pixels cannot be a texture (each side 1 to " + std::to_string(maxSide) + ")"};
  }
  // Halve and the write loop index the pixels from width and height alone, so a shorter buffer
  // would be read past its end.
  if (image.rgba.size() != std::uint64_t{image.width} * image.height * 4) {
    return RasterError{"an image of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                       " pixels holds " + std::to_string(image.rgba.size()) + " bytes, not 4 a pixel"};
  }
  // The whole body is sized before anything is built; a texture larger than
  // a dictionary may be would only make a file the reader refuses.
  std::uint64_t bodyBytes = kHeaderBytes;
  std::uint32_t stored = 0;
  // Steps the sides down just as Halve does, so the count and sizes match the levels written
  // later. An 8x2 image gives 8x2, 4x1, 2x1 and 1x1: four levels, 23 pixels, 92 bytes and four
  // size words. With 16-bit sides the chain ends after at most 16 levels, so the count fits its
  // byte in the header.
  for (std::uint32_t w = image.width, h = image.height; stored < levels;
       w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
    bodyBytes += 4 + std::uint64_t{w} * h * 4;
    ++stored;
    if (w == 1 && h == 1) break;
  }
  if (bodyBytes > kMaxFileBytes) {
    return RasterError{"a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " texture takes " +
                       std::to_string(bodyBytes) + " bytes, more than a dictionary may hold"};
  }

  std::string out;
  out.reserve(static_cast<std::size_t>(bodyBytes));
  PutU32(out, platform);
  PutU8(out, filter);
  PutU8(out, addressing);
  PutU16(out, 0);
  for (std::string_view text : {name, mask}) {
    out += text;
    // Pads the field to its fixed width, which the offsets after it depend on. The name checks
    // above keep the unsigned subtraction from wrapping.
    out.append(kNameBytes - text.size(), '\0');
  }
  PutU32(out, kC8888 | (stored > 1 ? kMipmaps : 0));
  PutU32(out, platform == kD3D8 ? 1 : kD3DA8R8G8B8);  // hasAlpha, or the D3D format
  PutU16(out, image.width);
  PutU16(out, image.height);
  PutU8(out, 32);
  PutU8(out, stored);
  PutU8(out, kRasterTypeTexture);
  PutU8(out, platform == kD3D8 ? 0 : kFlagAlpha);  // no compression, or the flags

  Image level = image;
  for (std::uint32_t i = 0; i < stored; ++i) {
    // Each level is made from the one before it, not from the full image, so the rounding of one
    // level carries into the next.
    if (i > 0) level = Halve(level);
    PutU32(out, static_cast<std::uint32_t>(level.rgba.size()));
    for (std::size_t p = 0; p < level.rgba.size(); p += 4) {
      // RGBA goes out as B, G, R, A, the order the kBgra case of DecodePixels undoes: opaque red,
      // 255 0 0 255, is stored as 0 0 255 255.
      for (std::size_t c : {2, 1, 0, 3}) PutU8(out, level.rgba[p + c]);
    }
  }
  return out;
}

BytesResult NativeTextureChunk(std::string_view structBody, std::uint32_t stamp) {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // Chunk sizes are 32-bit, so room is kept for the headers of the Texture Native, the Struct and
  // the Extension. Subtracting from the limit avoids a sum that could itself overflow.
  if (structBody.size() > kLimit - 3 * chunk::kHeaderSize) {
    return RasterError{"a Struct body of " + std::to_string(structBody.size()) + " bytes does not fit a chunk"};
  }
  return writer::Serialize(writer::TextureNativeChunk(std::string(structBody)), stamp);
}

}  // namespace modelfile
