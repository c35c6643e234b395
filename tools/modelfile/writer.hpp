#pragma once
// Builds model file and texture dictionary bytes from a short description.
// The description first becomes a tree of chunks, which callers may alter
// (add stray chunks, misstate a size, mark a chunk to find its offset) before
// it is serialized; that is how damaged files are made on purpose.
// A geometry's Struct is written empty unless it is given vertices: a mesh
// is written only where a picture of the vehicle needs one.

#include <cstddef>
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace modelfile::writer {

struct Chunk {
  std::uint32_t type = 0;
  std::string data;             // body bytes written before the children
  std::vector<Chunk> children;
  std::optional<std::uint32_t> size;  // written instead of the true body size
  bool headerless = false;            // write `data` alone: stray bytes, not a chunk
  bool marked = false;                // see MarkedOffset

  // The `nth` direct child of `type`; throws std::out_of_range if there is none.
  Chunk& Child(std::uint32_t childType, std::size_t nth = 0);
};

std::string Serialize(const Chunk& root);

// Where the first marked chunk (pre-order) starts once `root` is serialized:
// its header, or its data when headerless. Throws std::out_of_range if none.
std::size_t MarkedOffset(const Chunk& root);

// Little-endian field helpers for building or patching Struct bodies.
void PutU16(std::string& out, std::uint16_t value);
void PutU32(std::string& out, std::uint32_t value);
void PutF32(std::string& out, float value);
void SetU32(std::string& data, std::size_t at, std::uint32_t value);  // throws std::out_of_range

struct MaterialDesc {
  std::string texture;  // empty: an untextured material
  std::string mask;
};

struct GeometryDesc {
  std::vector<MaterialDesc> materials;  // the distinct materials, in order
  // The material list's entries: -1 takes the next of `materials`, any other
  // value repeats that earlier entry. Empty: one -1 entry per material.
  std::vector<std::int32_t> slots;
  std::vector<std::array<float, 3>> vertices{};  // in the frame's axes
  std::vector<std::array<std::uint16_t, 3>> triangles{};
};

struct FrameDesc {
  std::string name;  // empty: the frame's Extension carries no name
  std::int32_t parent = -1;
  std::array<float, 3> position{0, 0, 0};  // relative to the parent
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct AtomicDesc {
  std::uint32_t frame = 0;
  std::uint32_t geometry = 0;
};

struct ModelDesc {
  std::vector<FrameDesc> frames;
  std::vector<GeometryDesc> geometries;
  std::vector<AtomicDesc> atomics;
};

Chunk ModelChunk(const ModelDesc& desc);
Chunk DictionaryChunk(const std::vector<std::string>& textures);  // names longer than 32 bytes are cut

// A PC dictionary as the game's are: each texture a Texture Native of
// `platform` with pixels (2x2, grey, alpha 0x40), which a mend can read.
Chunk PcDictionaryChunk(const std::vector<std::string>& textures, std::uint32_t platform = 9);

std::string WriteModel(const ModelDesc& desc);
std::string WriteDictionary(const std::vector<std::string>& textures);

}  // namespace modelfile::writer
