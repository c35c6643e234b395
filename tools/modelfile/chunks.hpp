#pragma once
// Chunk type numbers shared by the reader and the writer.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace modelfile {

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

// Display name of a known type; empty for one this library does not know.
std::string_view Name(std::uint32_t type);

}  // namespace modelfile::chunk
