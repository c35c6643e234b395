#pragma once
// Builds model file and texture dictionary bytes from a short description: a
// model as the reader hands it back, or a dictionary's texture names.
// The description first becomes a tree of chunks, which callers may alter
// (add stray chunks, misstate a size, mark a chunk to find its offset) before
// it is serialized; that is how damaged files are made on purpose.
// A geometry's Struct is written empty unless it is given vertices: a mesh
// is written only where a picture of the vehicle needs one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modelfile/model.hpp"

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

// A geometry's material list takes its entries from `slots` (all -1 when
// empty) and writes a Material chunk for each -1 entry from `materials`; a
// -1 entry past the end of `materials` gets none, so the list holds fewer
// than it declares, as a damaged file's does.
// A geometry's texture coordinates, prelit colours, normals and triangle
// materials are written where given; a bin mesh where hasBinMesh is set, from
// `drawn` (a part per run of one material; strips joined by degenerate
// triangles). A model whose newer fields are all left empty is written as
// before they existed.
Chunk ModelChunk(const Model& model);

// A bin mesh chunk as the files hold one, for a geometry's Extension.
struct BinMeshPart {
  std::uint32_t material = 0;
  std::vector<std::uint32_t> indices{};
};
Chunk BinMeshChunk(bool strips, const std::vector<BinMeshPart>& parts);
Chunk DictionaryChunk(const std::vector<std::string>& textures);  // names longer than 32 bytes are cut

// A PC dictionary as the game's are: each texture a Texture Native of
// `platform` with pixels (2x2, grey, alpha 0x40), which a mend can read.
Chunk PcDictionaryChunk(const std::vector<std::string>& textures, std::uint32_t platform = 9);

std::string WriteModel(const Model& model);
std::string WriteDictionary(const std::vector<std::string>& textures);

}  // namespace modelfile::writer
