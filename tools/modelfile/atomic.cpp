// An Atomic: the frame and the geometry it draws and its flags, in its
// Struct; the rest of it (its Extension with other plugins' data) is read
// past its damage and kept.

#include <string>
#include <vector>

#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {

using namespace chunk;

Atomic ReadAtomic(Parser& parser, const Chunk& atomic, std::uint32_t index, const Model& model) {
  Children children(parser, atomic.body, atomic.end);
  Fields fields(parser, children.Struct());
  const std::size_t frameAt = fields.Position();
  Atomic result;
  result.frame = fields.U32("frame index");
  const std::size_t geometryAt = fields.Position();
  result.geometry = fields.U32("geometry index");
  if (result.frame >= model.frames.size()) {
    parser.Fail(frameAt, "frame index " + std::to_string(result.frame) + " out of range (" +
                             std::to_string(model.frames.size()) + " frames)");
  }
  if (result.geometry >= model.geometries.size()) {
    parser.Fail(geometryAt, "geometry index " + std::to_string(result.geometry) + " out of range (" +
                                std::to_string(model.geometries.size()) + " geometries)");
  }
  // Older files may stop before the flags.
  if (fields.Left() >= 4) result.flags = fields.U32("flags");
  Damage owner;
  owner.owner = Damage::Owner::kAtomic;
  owner.index = index;
  owner.inExtension = false;
  WalkChildren(parser, children, owner, [&](const Chunk& c) {
    if (c.type != kExtension) return Taken::kNotKnown;
    std::vector<KeptChunk> kept = WalkExtension(parser, c, owner);
    result.extensions.insert(result.extensions.end(), kept.begin(), kept.end());
    return Taken::kRead;
  });
  return result;
}

}  // namespace stream

namespace writer {

Chunk AtomicChunk(const Atomic& a) {
  std::string s;
  PutU32(s, a.frame);
  PutU32(s, a.geometry);
  PutU32(s, a.flags);
  PutU32(s, 0);  // unused
  Chunk extension = Leaf(chunk::kExtension);
  AppendKept(extension, a.extensions);
  return Container(chunk::kAtomic, s, {std::move(extension)});
}

}  // namespace writer

}  // namespace modelfile
