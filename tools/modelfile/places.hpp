#pragma once
// Where the fields an edit may change stand in a file, as the reader found
// them, and the one function that changes a file by them. The editors walk
// no format of their own: they ask the reader for these places, make a list
// of splices, and hand it to Spliced, which writes anew only the sizes of the
// chunks that hold a splice and copies every other byte as it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modelfile/model.hpp"

namespace modelfile {

// Bytes [at, at + size) of the file, and the header offsets of the chunks
// that hold them, outermost first: their sizes change when these bytes do.
// A size of 0 is a place to insert at.
struct FileSpan {
  std::size_t at = 0;
  std::size_t size = 0;
  std::vector<std::size_t> chunks{};
};

// A whole chunk of the file: its header's offset, one past its body, and
// its version stamp.
struct ChunkSpan {
  std::size_t header = 0;
  std::size_t end = 0;
  std::uint32_t stamp = 0;
};

// Where a geometry's parts stand, for a move of its triangles into a new
// geometry (modelfile/new_node.hpp).
struct GeometryPlaces {
  ChunkSpan chunk;  // the Geometry
  ChunkSpan mesh;   // its Struct
  std::uint32_t flags = 0;
  std::uint32_t morphTargets = 0;
  FileSpan triangleCount;  // the Struct's u32
  FileSpan triangles;      // the triangle list, 8 bytes a triangle
  // One past the last byte the reader took from the Struct: the first morph
  // target's end where it read one.
  std::size_t meshRead = 0;
  std::vector<ChunkSpan> materials;  // the Material chunks in file order
  ChunkSpan extension;               // its first Extension; header 0 for none
};

struct ModelPlaces {
  // Per Extension of the Frame List (the n-th is the n-th frame's): the
  // body of its first Node Name, or where one goes at the Extension's end.
  struct FrameName {
    FileSpan name;
    bool named = false;
    std::uint32_t stamp = 0;  // the Extension's version stamp
  };
  std::vector<FrameName> frames;
  // After the Frame List's last Extension (after its Struct when it has
  // none): where the Extensions of the frames past them go.
  FileSpan moreFrames;
  std::uint32_t frameListStamp = 0;
  // Per geometry, per Material chunk in file order: the body of the String
  // that names its texture; none for a material that reads as untextured.
  std::vector<std::vector<std::optional<FileSpan>>> textureNames;
  // The Clump, its Struct (which counts the atomics first), the Frame List's
  // and the Geometry List's Structs, each geometry and each Atomic.
  ChunkSpan clump, clumpStruct;
  ChunkSpan frameList, frameStruct;
  ChunkSpan geometryList, geometryListStruct;
  std::vector<GeometryPlaces> geometries;
  std::vector<ChunkSpan> atomics;
};

struct DictionaryPlaces {
  FileSpan count;  // the Struct's 16-bit texture count
  std::uint32_t stamp = 0;
  struct Texture {
    FileSpan structBody;  // the Texture Native's Struct body, for its pixels
    FileSpan name;        // the name field within it
    std::uint32_t platform = 0;
  };
  std::vector<Texture> textures;  // in file order
  // After the last Texture Native (after the Struct when there is none).
  FileSpan moreTextures;
};

// New bytes for a place.
struct Splice {
  FileSpan place;
  std::string bytes;
};

// The file's bytes with the splices made and the sizes of the chunks above
// them written anew. The splices must not overlap; insertions at one offset
// go in the order given, those inside a chunk that ends there first.
std::string Spliced(std::string_view bytes, std::vector<Splice> splices);

// How many bytes the file gains (or, below 0, loses) by the splices.
std::int64_t SplicedGrowth(const std::vector<Splice>& splices);

// The place's bytes in `bytes`.
std::string_view At(std::string_view bytes, const FileSpan& place);

}  // namespace modelfile
