#pragma once
// The pixels of a texture dictionary's Texture Native chunk on the PC (D3D8
// and D3D9 dictionaries): reading a Texture Native's Struct body, decoding its
// top level to RGBA, and writing a new uncompressed one with its mipmaps. This
// is what lets a dictionary be mended with a lit light texture made from the
// unlit one, or with both drawn. Functions over bytes only; errors come
// back as values and nothing is read outside the buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"

namespace modelfile {

namespace raster {

// Platform ids, the first word of the Struct body.
inline constexpr std::uint32_t kD3D8 = 8;
inline constexpr std::uint32_t kD3D9 = 9;
inline constexpr std::uint32_t kXbox = 5;
inline constexpr std::uint32_t kGameCube = 6;
inline constexpr std::uint32_t kPS2 = 0x00325350;  // "PS2\0"

// Raster format: the pixel layout in the low bits, then flags.
inline constexpr std::uint32_t kPixelMask = 0x0F00;
inline constexpr std::uint32_t kC1555 = 0x0100;
inline constexpr std::uint32_t kC565 = 0x0200;
inline constexpr std::uint32_t kC4444 = 0x0300;
inline constexpr std::uint32_t kLum8 = 0x0400;
inline constexpr std::uint32_t kC8888 = 0x0500;
inline constexpr std::uint32_t kC888 = 0x0600;
inline constexpr std::uint32_t kC555 = 0x0A00;
// Levels after the first are made by the game when it loads the texture.
inline constexpr std::uint32_t kAutoMipmaps = 0x1000;
inline constexpr std::uint32_t kPal8 = 0x2000;
inline constexpr std::uint32_t kPal4 = 0x4000;
// Levels after the first are stored: without it a reader takes one level.
inline constexpr std::uint32_t kMipmaps = 0x8000;

// D3D9 flags byte.
inline constexpr std::uint8_t kFlagAlpha = 0x01;
inline constexpr std::uint8_t kFlagCube = 0x02;
inline constexpr std::uint8_t kFlagAutoMipmaps = 0x04;
inline constexpr std::uint8_t kFlagCompressed = 0x08;

// D3D9 formats: FourCCs for the compressed ones, else D3D format numbers.
inline constexpr std::uint32_t kFourCCDXT1 = 0x31545844;  // "DXT1"
inline constexpr std::uint32_t kFourCCDXT3 = 0x33545844;  // "DXT3"
inline constexpr std::uint32_t kFourCCDXT5 = 0x35545844;  // "DXT5"
inline constexpr std::uint32_t kD3DA8R8G8B8 = 21;

inline constexpr std::size_t kHeaderBytes = chunk::kNativeHeaderBytes;  // the fixed part before palette and levels
inline constexpr std::size_t kNameBytes = chunk::kNativeNameBytes;  // NUL-padded, so 31 usable

}  // namespace raster

// A PC Texture Native's Struct body, field by field. The fields that belong
// to the other PC platform are left 0.
struct NativeTexture {
  std::uint32_t platform = raster::kD3D9;
  std::uint8_t filter = 0;
  std::uint8_t addressing = 0;  // U in the low nibble, V in the high one
  std::string name;             // up to the first NUL
  std::string mask;
  std::uint32_t rasterFormat = 0;
  std::uint32_t hasAlpha = 0;   // D3D8 only
  std::uint32_t d3dFormat = 0;  // D3D9 only: a FourCC or a D3D format number
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t depth = 0;  // bits per pixel
  std::uint8_t mipLevels = 0;
  std::uint8_t rasterType = 0;
  std::uint8_t compression = 0;  // D3D8 only: 0 none, 1 DXT1, 3 DXT3, 5 DXT5
  std::uint8_t flags = 0;        // D3D9 only: raster::kFlag…
  // The fixed header exactly as read, so that nothing in it (bytes after a
  // name's NUL, the padding) is lost.
  std::string header;
  std::string palette;              // RGBA entries; empty without a palette
  std::vector<std::string> levels;  // one per mip level, largest first
  // Bytes after the last level: a cube texture's further faces, or anything
  // a tool appended; kept, never interpreted.
  std::string trailing;
};

// The PC's two platforms, D3D8 and D3D9: the only ones whose textures are
// read and written here.
bool IsPcPlatform(std::uint32_t platform);

// "PS2", "Xbox", "GameCube", or "platform N" for an id no game uses.
std::string PlatformName(std::uint32_t platform);

// A texture of a platform other than the PC's; such a dictionary is left as
// it is.
struct OtherPlatform {
  std::uint32_t platform = 0;
  std::string name;  // "PS2", "Xbox", "GameCube"
};

struct RasterError {
  std::string message;
};

// Row by row from the top left, four bytes a pixel: R, G, B, A.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

using NativeTextureResult = std::variant<NativeTexture, OtherPlatform, RasterError>;
using ImageResult = std::variant<Image, RasterError>;
using BytesResult = std::variant<std::string, RasterError>;

// Every level is checked against what its size in pixels needs in the
// texture's format; a format this module cannot decode is read without that
// check and refused by DecodeLevel0.
NativeTextureResult ReadNativeTexture(std::string_view structBody);

// DXT1 (both modes), DXT3, DXT5, C8888, C888 (4 or 3 bytes a pixel, by the
// depth), C1555, C565, C4444, C555, LUM8 and 8- and 4-bit palettes.
ImageResult DecodeLevel0(const NativeTexture& texture);

// The Struct body of an uncompressed C8888 texture (D3D9: format A8R8G8B8 with
// the alpha flag; D3D8: hasAlpha 1) with up to `levels` mip levels, each half
// the one before (box filtered), the chain ending at 1x1 whatever `levels`
// asks. More than one level stored carries kMipmaps, one level none.
// `filter` and `addressing` are copied from a model's texture. Refused:
// another platform, a name that is empty or does not fit 31 bytes, a mask
// that does not fit, a NUL inside either, no levels, an image that is empty,
// inconsistent or too large for a dictionary.
inline constexpr std::uint32_t kAllLevels = 0xFFFFFFFF;  // the whole chain down to 1x1
BytesResult WriteNativeTexture(std::uint32_t platform, std::string_view name, std::string_view mask,
                               std::uint8_t filter, std::uint8_t addressing, const Image& image,
                               std::uint32_t levels = kAllLevels);

// A whole Texture Native chunk around `structBody`: the Struct, then an empty
// Extension, every header carrying `stamp` (take the dictionary's own).
BytesResult NativeTextureChunk(std::string_view structBody, std::uint32_t stamp);

}  // namespace modelfile
