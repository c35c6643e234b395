#pragma once
// Builds model file and texture dictionary bytes, object by object: a model
// as the reader hands it back, or a dictionary's texture names. Each object's
// writer stands beside its reader in the object's own file (frame_list.cpp,
// geometry.cpp, material.cpp, bin_mesh.cpp, atomic.cpp, clump.cpp,
// texture_native.cpp, dictionary.cpp), so the two follow one layout
// (modelfile/chunks.hpp). Every chunk carries chunk::kStamp.
// A description first becomes a tree of chunks, which callers may alter
// (add stray chunks, misstate a size, mark a chunk to find its offset) before
// it is serialized; the tests make damaged files that way
// (modelfile/testing/writer.hpp).
// A geometry's Struct is written empty unless it is given vertices: a mesh
// is written only where a picture of the vehicle needs one. The chunks the
// reader kept of an object's Extensions are written back after those it
// writes itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modelfile/chunks.hpp"
#include "modelfile/model.hpp"

namespace modelfile::writer {

struct Chunk {
  std::uint32_t type = 0;
  std::string data;             // body bytes written before the children
  std::vector<Chunk> children;
  std::optional<std::uint32_t> size;  // written instead of the true body size
  bool headerless = false;            // write `data` alone: bytes kept whole, not a chunk of this tree
  bool marked = false;                // see testing::MarkedOffset

  // The `nth` direct child of `type`; throws std::out_of_range if there is none.
  Chunk& Child(std::uint32_t childType, std::size_t nth = 0);
};

// Every header carries `stamp`: the writers' own, or a file's where a chunk
// is made to go into it.
std::string Serialize(const Chunk& root, std::uint32_t stamp = chunk::kStamp);

// A chunk of `data` alone, a container that opens with a Struct of
// `structData`, and the reader's kept chunks as children to write whole.
Chunk Leaf(std::uint32_t type, std::string data = {});
Chunk Container(std::uint32_t type, std::string structData, std::vector<Chunk> more = {});
void AppendKept(Chunk& parent, const std::vector<KeptChunk>& kept);

// Little-endian field helpers for building or patching Struct bodies.
void PutU16(std::string& out, std::uint16_t value);
void PutU32(std::string& out, std::uint32_t value);
void PutF32(std::string& out, float value);
void SetU32(std::string& data, std::size_t at, std::uint32_t value);  // throws std::out_of_range

// frame_list.cpp: the frames with their names.
Chunk FrameListChunk(const std::vector<Frame>& frames);

// material.cpp. A geometry's material list takes its entries from `slots`
// (all -1 when empty) and writes a Material chunk for each -1 entry from
// `materials`; a -1 entry past the end of `materials` gets none, so the list
// holds fewer than it declares, as a damaged file's does.
Chunk MaterialChunk(const Material& material);
Chunk MaterialListChunk(const Geometry& geometry);

// geometry.cpp. A geometry's texture coordinates, prelit colours, normals and
// triangle materials are written where given; a bin mesh where hasBinMesh is
// set, from `drawn` (a part per run of one material; strips joined by
// degenerate triangles). A model whose newer fields are all left empty is
// written as before they existed.
Chunk GeometryChunk(const Geometry& geometry);
Chunk GeometryListChunk(const std::vector<Geometry>& geometries);

// bin_mesh.cpp: a bin mesh chunk as the files hold one, for a geometry's
// Extension, and the parts a geometry's drawn triangles make.
struct BinMeshPart {
  std::uint32_t material = 0;
  std::vector<std::uint32_t> indices{};
};
Chunk BinMeshChunk(bool strips, const std::vector<BinMeshPart>& parts);
std::vector<BinMeshPart> BinMeshParts(const Geometry& geometry);

// atomic.cpp.
Chunk AtomicChunk(const Atomic& atomic);

// clump.cpp: the whole model.
Chunk ModelChunk(const Model& model);
std::string WriteModel(const Model& model);

// texture_native.cpp: a Texture Native around its Struct body (the rasters,
// modelfile/raster.hpp, write one with pixels), and one that holds a name
// and no pixels (names longer than 32 bytes are cut).
Chunk TextureNativeChunk(std::string structBody);
Chunk NamedTextureNativeChunk(const std::string& name);

// dictionary.cpp.
Chunk DictionaryChunk(const std::vector<std::string>& textures);
std::string WriteDictionary(const std::vector<std::string>& textures);

}  // namespace modelfile::writer
