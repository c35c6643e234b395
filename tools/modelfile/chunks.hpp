#pragma once
// The formats' layout, the one place the objects' readers and writers
// (frame_list.cpp, geometry.cpp, …), the editor and the rasters take it from:
// chunk type numbers, the version stamp the writers put on every chunk,
// where the fields of the Structs stand, a String's body, how long the names
// the game keeps may be, and the one rule that decides a name's faults with
// its words.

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

// Why `name` cannot be written where the game keeps at most `limit` bytes of
// it, `what` naming the field ("node name", "texture name"); "" when it can.
std::string NameFaultWords(std::string_view name, std::size_t limit, std::string_view what);

// No vehicle's model file or texture dictionary comes near this; a larger
// file is refused unread rather than read whole.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

}  // namespace modelfile

namespace modelfile::chunk {

inline constexpr std::size_t kHeaderSize = 12;  // u32 type, u32 body size, u32 version stamp

// Library 3.6.0.3, as the game's own files carry: from 3.4 on a geometry
// stores no surface lighting, which the reader takes from a Struct's stamp.
inline constexpr std::uint32_t kStamp = 0x1803FFFF;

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
// In a geometry's Extension, beside its bin mesh: chunks the move of
// triangles into a new geometry must tell apart (modelfile/new_node.hpp).
inline constexpr std::uint32_t kSkin = 0x0116;
inline constexpr std::uint32_t kNativeData = 0x0510;
inline constexpr std::uint32_t kEffects2d = 0x0253F2F8;
inline constexpr std::uint32_t kNightColours = 0x0253F2F9;  // u32, then per vertex R, G, B, A bytes

// A Frame List's Struct: u32 frame count, then per frame 9 rotation floats,
// the position's 3, s32 parent index and u32 flags.
inline constexpr std::size_t kFrameBytes = 56;

// A Geometry's Struct opens with its format flags: what each vertex holds
// beside its position, and in bits 16 to 23 how many texture-coordinate sets.
inline constexpr std::uint32_t kGeometryStrips = 0x01;    // its triangles are drawn as strips
inline constexpr std::uint32_t kGeometryPositions = 0x02;
inline constexpr std::uint32_t kGeometryTextured = 0x04;   // one set, where the count is 0
inline constexpr std::uint32_t kGeometryPrelit = 0x08;
inline constexpr std::uint32_t kGeometryNormals = 0x10;
inline constexpr std::uint32_t kGeometryTextured2 = 0x80;  // two sets, where the count is 0
inline constexpr std::uint32_t kGeometryNative = 0x01000000;  // the mesh is in a platform's form elsewhere
inline constexpr unsigned kGeometryTexCoordSetsShift = 16;

// A Material's Struct: u32 flags, the colour (R, G, B, A bytes), an unused
// word, the is-textured flag; from library 3.0 on, the ambient, specular and
// diffuse floats follow.
inline constexpr std::size_t kMaterialColourAt = 4;
inline constexpr std::size_t kMaterialTexturedAt = 12;
inline constexpr std::size_t kMaterialPropertiesAt = 16;

// A bin mesh: u32 kind (0 a list, 1 a strip), u32 mesh count, u32 index
// count; then per mesh u32 index count, u32 material and the u32 indices.
inline constexpr std::size_t kBinMeshHeader = 12;
inline constexpr std::size_t kBinMeshPartHeader = 8;
inline constexpr std::uint32_t kBinMeshList = 0;
inline constexpr std::uint32_t kBinMeshStrips = 1;

// A Texture Native's Struct: u32 platform, the filter and addressing bytes
// (then two unused), the NUL-padded texture name and mask name; on the PC
// the raster's fixed header goes on to its 88th byte.
inline constexpr std::size_t kNativePlatformAt = 0;
inline constexpr std::size_t kNativeFilterAt = 4;
inline constexpr std::size_t kNativeAddressingAt = 5;
inline constexpr std::size_t kNativeNameAt = 8;
inline constexpr std::size_t kNativeNameBytes = 32;
inline constexpr std::size_t kNativeMaskAt = kNativeNameAt + kNativeNameBytes;
inline constexpr std::size_t kNativeRasterFormatAt = 72;
inline constexpr std::size_t kNativeAlphaOrFormatAt = 76;  // D3D8: has alpha; D3D9: the D3D format
inline constexpr std::size_t kNativeSidesAt = 80;          // u16 width, u16 height
inline constexpr std::size_t kNativeDepthAt = 84;
inline constexpr std::size_t kNativeLevelsAt = 85;
inline constexpr std::size_t kNativeRasterTypeAt = 86;
inline constexpr std::size_t kNativeCompressionOrFlagsAt = 87;  // D3D8: compression; D3D9: flags
inline constexpr std::size_t kNativeHeaderBytes = 88;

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
