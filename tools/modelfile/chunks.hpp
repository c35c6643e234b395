#pragma once
// The formats' layout, written once for the reader, the writer, the editor
// and the rasters: chunk type numbers, where the fields of a few Structs
// stand, how long the names the game keeps may be, and the one rule that
// decides a name's faults.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace modelfile {

// The game keeps a node name in 24 bytes with its terminating NUL.
inline constexpr std::size_t kMaxNodeNameBytes = 23;
// A texture name fills at most a dictionary's 32-byte name field with its NUL.
inline constexpr std::size_t kMaxTextureNameBytes = 31;

// What keeps a name from being written where the game keeps at most `limit`
// bytes of it: the first of these that holds.
enum class NameFault { kNone, kEmpty, kNul, kTooLong };
inline NameFault FaultOfName(std::string_view name, std::size_t limit) {
  if (name.empty()) return NameFault::kEmpty;
  if (name.find('\0') != std::string_view::npos) return NameFault::kNul;
  if (name.size() > limit) return NameFault::kTooLong;
  return NameFault::kNone;
}

// No vehicle's model file or texture dictionary comes near this; a larger
// file is refused unread rather than read whole.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

}  // namespace modelfile

namespace modelfile::chunk {

inline constexpr std::size_t kHeaderSize = 12;  // u32 type, u32 body size, u32 version stamp

inline constexpr std::uint32_t kStruct = 0x01;
inline constexpr std::uint32_t kString = 0x02;
inline constexpr std::uint32_t kExtension = 0x03;
inline constexpr std::uint32_t kTexture = 0x06;
inline constexpr std::uint32_t kMaterial = 0x07;
inline constexpr std::uint32_t kMaterialList = 0x08;
inline constexpr std::uint32_t kFrameList = 0x0E;
inline constexpr std::uint32_t kGeometry = 0x0F;
inline constexpr std::uint32_t kClump = 0x10;
inline constexpr std::uint32_t kAtomic = 0x14;
inline constexpr std::uint32_t kTextureNative = 0x15;
inline constexpr std::uint32_t kTextureDictionary = 0x16;
inline constexpr std::uint32_t kGeometryList = 0x1A;
inline constexpr std::uint32_t kBinMesh = 0x050E;
inline constexpr std::uint32_t kNodeName = 0x0253F2FE;

// A Material's Struct: u32 flags, the colour (R, G, B, A bytes), an unused
// word, the is-textured flag; from library 3.0 on, the ambient, specular and
// diffuse floats follow.
inline constexpr std::size_t kMaterialColourAt = 4;
inline constexpr std::size_t kMaterialTexturedAt = 12;
inline constexpr std::size_t kMaterialPropertiesAt = 16;

// A Texture Native's Struct: u32 platform, u32 filter flags, then the
// NUL-padded texture name and mask name.
inline constexpr std::size_t kNativePlatformAt = 0;
inline constexpr std::size_t kNativeNameAt = 8;
inline constexpr std::size_t kNativeNameBytes = 32;
inline constexpr std::size_t kNativeMaskAt = kNativeNameAt + kNativeNameBytes;

// A String's body: the text, NUL-terminated, padded with NULs to a multiple
// of four bytes.
inline std::string StringBody(std::string_view text) {
  std::string body(text);
  body.resize((text.size() / 4 + 1) * 4, '\0');
  return body;
}

// A whole chunk around `body`.
std::string ChunkBytes(std::uint32_t type, std::uint32_t stamp, std::string_view body);

// Display name of a known type; empty for one this library does not know.
std::string_view Name(std::uint32_t type);

}  // namespace modelfile::chunk
