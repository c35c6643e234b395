/*
 * Turns a tree of chunks into file bytes and supplies the helpers that build and patch such trees.
 * Callers assemble chunks with Leaf, Container and AppendKept, may alter them through Child and
 * SetU32, and then call Serialize, which walks the tree depth first. Sizes are worked out during
 * that walk, so edits made before it need no bookkeeping.
 */
#include "modelfile/writer.hpp"

#include <stdexcept>

#include "modelfile/chunks.hpp"
#include "text/bytes.hpp"

namespace modelfile::writer {

namespace {

using namespace chunk;

// Counts true bytes and ignores any `size` override. A container holding just a 4-byte Struct
// comes to kHeaderSize + 4.
std::size_t BodySize(const Chunk& c) {
  std::size_t size = c.data.size();
  for (const Chunk& child : c.children) size += (child.headerless ? 0 : kHeaderSize) + BodySize(child);
  return size;
}

void Append(const Chunk& c, std::uint32_t stamp, std::string& out) {
  if (!c.headerless) {
    PutU32(out, c.type);
    // An override changes this field alone; the bytes that follow stay the same.
    PutU32(out, c.size ? *c.size : static_cast<std::uint32_t>(BodySize(c)));
    PutU32(out, stamp);
  }
  out += c.data;
  for (const Chunk& child : c.children) Append(child, stamp, out);
}

}  // namespace

Chunk& Chunk::Child(std::uint32_t childType, std::size_t nth) {
  for (Chunk& c : children) {
    // `nth` counts down only on a matching child with a header, because && stops before the
    // decrement otherwise.
    if (c.type == childType && !c.headerless && nth-- == 0) return c;
  }
  throw std::out_of_range("writer::Chunk::Child: no such child");
}

std::string Serialize(const Chunk& root, std::uint32_t stamp) {
  std::string out;
  out.reserve(BodySize(root) + kHeaderSize);
  Append(root, stamp, out);
  return out;
}

Chunk Leaf(std::uint32_t type, std::string data) {
  Chunk c;
  c.type = type;
  c.data = std::move(data);
  return c;
}

Chunk Container(std::uint32_t type, std::string structData, std::vector<Chunk> more) {
  Chunk c;
  c.type = type;
  c.children.push_back(Leaf(kStruct, std::move(structData)));
  for (Chunk& m : more) c.children.push_back(std::move(m));
  return c;
}

void AppendKept(Chunk& parent, const std::vector<KeptChunk>& kept) {
  for (const KeptChunk& k : kept) {
    Chunk whole;
    // Kept bytes include their own header, so they also keep their own stamp.
    whole.headerless = true;
    whole.data = k.bytes;
    parent.children.push_back(std::move(whole));
  }
}

void PutU16(std::string& out, std::uint16_t value) { text::binary::PutU16(out, value); }
void PutU32(std::string& out, std::uint32_t value) { text::binary::PutU32(out, value); }
void PutF32(std::string& out, float value) { text::binary::PutF32(out, value); }

void SetU32(std::string& data, std::size_t at, std::uint32_t value) {
  // Testing `at` first keeps the subtraction from wrapping. With 8 bytes, 4 is the last offset
  // accepted.
  if (at > data.size() || data.size() - at < 4) throw std::out_of_range("writer::SetU32: past the data");
  text::binary::SetU32(data, at, value);
}

}  // namespace modelfile::writer
