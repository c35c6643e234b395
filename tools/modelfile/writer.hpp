#pragma once
// Builds model file and texture dictionary bytes from a short description.
// The description first becomes a tree of chunks, which callers may alter
// (add stray chunks, misstate a size, mark a chunk to find its offset) before
// it is serialized; that is how damaged files are made on purpose.
// Geometry Structs are written empty: the files carry no mesh, only what the
// readers look at.

#include <cstddef>
#include <cstdint>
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
};

struct FrameDesc {
  std::string name;  // empty: the frame's Extension carries no name
  std::int32_t parent = -1;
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

std::string WriteModel(const ModelDesc& desc);
std::string WriteDictionary(const std::vector<std::string>& textures);

}  // namespace modelfile::writer
