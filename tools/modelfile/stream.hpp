#pragma once
// The walk of a chunk stream that every object's reader shares, inside this
// library only: the file being read with the path of chunks a message names,
// a chunk's children one by one, a Struct's fields in order, and the one walk
// of an Extension. A reader fails by throwing Failure, which the public entry
// points (clump.cpp, dictionary.cpp) turn into a ReadError; nothing is read
// outside the buffer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/model.hpp"
#include "modelfile/places.hpp"
#include "modelfile/reader.hpp"
#include "text/bytes.hpp"

namespace modelfile::stream {

// Carries a finished message from the point of failure to the public entry
// point, which turns it into a value; it never leaves the library.
struct Failure {
  std::string message;
};

class Parser {
 public:
  Parser(std::string_view bytes, std::string_view file) : bytes_(bytes), file_(file) {}

  // "FILE: offset 0x…: the path below the root: what".
  [[noreturn]] void Fail(std::size_t offset, const std::string& what) const;

  // Callers check bounds first; these only assemble the bytes.
  std::uint32_t U32At(std::size_t at) const { return text::binary::U32At(bytes_, at); }
  float F32At(std::size_t at) const { return text::binary::F32At(bytes_, at); }
  std::uint16_t U16At(std::size_t at) const { return text::binary::U16At(bytes_, at); }
  std::string_view Bytes(std::size_t at, std::size_t n) const { return bytes_.substr(at, n); }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& File() const { return file_; }

  // Bytes that resolving repeated materials has copied so far.
  std::size_t repeatedBytes = 0;
  // Where the fields an edit may change stand, filled as they are read.
  ModelPlaces modelPlaces;
  DictionaryPlaces dictionaryPlaces;
  // What was read past, in file order.
  std::vector<Damage> damage;

  void Push(std::string label) { path_.push_back(std::move(label)); }
  void Pop() { path_.pop_back(); }

 private:
  std::string_view bytes_;
  std::string file_;
  std::vector<std::string> path_;
};

// Names the chunk being read in any error raised while it is alive.
class Scope {
 public:
  Scope(Parser& parser, std::string label) : parser_(parser) { parser_.Push(std::move(label)); }
  ~Scope() { parser_.Pop(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Parser& parser_;
};

struct Chunk {
  ChunkSpan Span() const { return {header, end, stamp}; }
  std::uint32_t type = 0;
  std::size_t header = 0;  // offset of the header
  std::size_t body = 0;    // offset of the body
  std::size_t end = 0;     // one past the body, never past the parent's end
  std::uint32_t stamp = 0;  // the library version that wrote it, encoded
  std::string label;       // how the path names it
  std::uint64_t past = 0;  // how far its size ran past its parent (cut to the parent's end)
};

// Walks the direct children of one body. A child is never entered here, so
// no input can drive deeper nesting than the layout itself has.
class Children {
 public:
  Children(Parser& parser, std::size_t begin, std::size_t end, const char* parentWord = "its parent")
      : parser_(parser), pos_(begin), end_(end), parentWord_(parentWord) {}

  // The next child; a child that does not fit fails.
  std::optional<Chunk> Next();
  // The same, but a child whose size runs past the parent is cut to the
  // parent's end (Chunk::past says by how much), and bytes at the end too
  // few for a header are handed back in `stray` instead of failing.
  std::optional<Chunk> NextOrCut(std::size_t& stray);

  // Every container opens with a Struct.
  Chunk Struct();

  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return end_ - pos_; }

 private:
  std::string Label(std::uint32_t type);

  Parser& parser_;
  std::size_t pos_;
  std::size_t end_;
  const char* parentWord_;
  std::map<std::uint32_t, std::uint32_t> seen_;
};

// Sequential fields of a Struct body, each checked against the Struct's size.
class Fields {
 public:
  Fields(Parser& parser, const Chunk& s) : parser_(parser), pos_(s.body), end_(s.end) {}

  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return end_ - pos_; }

  // In the header: a mesh's reading is a loop of these.
  std::string_view Take(std::size_t n, const char* what) {
    if (Left() < n) parser_.Fail(pos_, std::string("Struct ends before the ") + what);
    std::string_view bytes = parser_.Bytes(pos_, n);
    pos_ += n;
    return bytes;
  }
  std::uint32_t U32(const char* what) {
    Take(4, what);
    return parser_.U32At(pos_ - 4);
  }
  std::int32_t S32(const char* what) { return static_cast<std::int32_t>(U32(what)); }
  std::uint16_t U16(const char* what) {
    Take(2, what);
    return parser_.U16At(pos_ - 2);
  }
  float F32(const char* what) {
    Take(4, what);
    return parser_.F32At(pos_ - 4);
  }
  Vec3 Point(const char* what) {
    Take(12, what);
    return {parser_.F32At(pos_ - 12), parser_.F32At(pos_ - 8), parser_.F32At(pos_ - 4)};
  }

 private:
  Parser& parser_;
  std::size_t pos_;
  std::size_t end_;
};

// A count is believed only if the bytes after it could hold that many items;
// anything sized from it is allocated after this check.
void CheckCount(const Parser& parser, std::uint64_t count, std::size_t itemBytes, std::size_t available,
                std::size_t at);

// The chunks above a field: `chain`, then `inner`.
using Chain = std::vector<std::size_t>;
Chain Into(Chain chain, const Chunk& inner);

// The rest of a container's children, past the fields its reader takes
// first, read past their damage, each handed to `each`: a child whose size
// runs past the container is handed on cut to the container's end, and bytes
// at the end too few for a chunk are skipped. Each is recorded as a Damage
// with the owner fields of `owner`. `each` says whether it read the chunk;
// the walk gives the number of bytes it skipped at the end.
enum class Taken { kRead, kUnread, kNotKnown };  // kUnread: known, but not read as it stands
std::size_t WalkChildren(Parser& parser, Children& children, const Damage& owner,
                         const std::function<Taken(const Chunk&)>& each);

// The one walk of an Extension's chunks, read past their damage as above:
// each is handed to `known`, which reads it or leaves it, and every chunk
// left is kept whole as bytes, with any bytes skipped at the end (how many,
// in `skipped` where given).
std::vector<KeptChunk> WalkExtension(Parser& parser, const Chunk& extension, Damage owner,
                                     const std::function<Taken(const Chunk&)>& known = {},
                                     std::size_t* skipped = nullptr);

// The failures Children::Next raises, for a reader that walks part of a
// container strictly: a child that runs past its parent, and too few bytes
// for a header at `at`.
[[noreturn]] void FailRunsPast(Parser& parser, const Chunk& child, const char* parentWord = "its parent");
[[noreturn]] void FailStray(Parser& parser, std::size_t at, std::size_t left);

// The single top-level chunk, of `type`; bytes after it are not ours to
// judge. A file of another kind is named as such before its first bytes are
// read as a chunk.
Chunk Root(Parser& parser, std::uint32_t type);

// `parse` over a parser of `bytes`, its failure as a ReadError; a file larger
// than the readers take is refused unread.
template <typename T, typename Parse>
std::variant<T, ReadError> Read(std::string_view bytes, std::string_view displayName, Parse parse) {
  ++(std::is_same_v<T, Model> ? Reads().models : Reads().dictionaries);
  if (std::string refused = SizeRefusal(bytes.size(), displayName); !refused.empty()) return ReadError{refused};
  try {
    Parser parser(bytes, displayName);
    return parse(parser);
  } catch (const Failure& failure) {
    return ReadError{failure.message};
  }
}

// Each object's reader, beside its writer in the object's own file.
std::vector<Frame> ReadFrameList(Parser& parser, const Chunk& list, const Chain& above);      // frame_list.cpp
std::vector<Geometry> ReadGeometryList(Parser& parser, const Chunk& list, const Chain& above);  // geometry.cpp
// Fills the geometry's materials, one per slot, and its slots as the file has them.
void ReadMaterialList(Parser& parser, const Chunk& list, std::uint32_t geometryIndex, Geometry& geometry,
                      const Chain& above);  // material.cpp
// Why the bin mesh in [at, end) does not read, or "" when it filled the geometry's drawn triangles.
std::string ReadBinMesh(const Parser& parser, std::size_t at, std::size_t end, Geometry& geometry);  // bin_mesh.cpp
Atomic ReadAtomic(Parser& parser, const Chunk& atomic, std::uint32_t index, const Model& model);   // atomic.cpp
// A Texture Native of the dictionary `root`: its name, its places noted.
std::string ReadTextureNative(Parser& parser, const Chunk& native, std::uint32_t index, const Chunk& root);  // texture_native.cpp

}  // namespace modelfile::stream
