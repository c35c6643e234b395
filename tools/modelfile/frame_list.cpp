// The Frame List: each frame's placement and parent in its Struct, and its
// name in a Node Name of the n-th Extension, the name's place noted.

#include <optional>
#include <string>
#include <vector>

#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {

using namespace chunk;

namespace {

// The frame's Extension: up to its first Node Name it is walked as the
// plugin needs it, whole; past the name, read past its damage.
std::string ReadFrameExtension(Parser& parser, const Chunk& extension, std::uint32_t frame, const Chain& chain,
                               std::vector<KeptChunk>& kept) {
  const Chain inExtension = Into(chain, extension);
  // Until a name turns up, the place is zero bytes at the Extension's end, so a frame without a
  // name still has a spot and a stamp noted for one.
  ModelPlaces::FrameName place{{extension.end, 0, inExtension}, false, extension.stamp};
  std::string name;
  Damage owner;
  owner.owner = Damage::Owner::kFrame;
  owner.index = frame;
  std::size_t skipped = 0;
  kept = WalkExtension(
      parser, extension, owner,
      [&](const Chunk& c) {
        // Tested before the type, so a first Node Name that itself runs past the Extension fails
        // too.
        if (!place.named && c.past > 0) FailRunsPast(parser, c);
        if (c.type != kNodeName || place.named) return Taken::kNotKnown;
        name = std::string(parser.Bytes(c.body, c.end - c.body));
        place.name = {c.body, c.end - c.body, Into(inExtension, c)};
        place.named = true;
        return Taken::kRead;
      },
      &skipped);
  // The skipped bytes are counted back from the Extension's end; they are let pass only once a
  // name was found.
  if (!place.named && skipped > 0) FailStray(parser, extension.end - skipped, skipped);
  // One entry per Extension, in the same order as the frames; frames left without an Extension get
  // none, so this list can be shorter than the frames.
  parser.modelPlaces.frames.push_back(std::move(place));
  return name;
}

}  // namespace

std::vector<Frame> ReadFrameList(Parser& parser, const Chunk& list, const Chain& above) {
  const Chain chain = Into(above, list);
  Children children(parser, list.body, list.end);
  const Chunk frameStruct = children.Struct();
  parser.modelPlaces.frameList = list.Span();
  parser.modelPlaces.frameStruct = frameStruct.Span();
  Fields fields(parser, frameStruct);
  const std::size_t countAt = fields.Position();
  const std::uint32_t count = fields.U32("frame count");
  // Must come before the vector below is sized, so that a count the Struct's remaining bytes
  // cannot hold does not drive the allocation.
  CheckCount(parser, count, kFrameBytes, fields.Left(), countAt);

  std::vector<Frame> frames(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    for (float& value : frames[i].rotation) value = fields.F32("rotation");
    frames[i].position = fields.Point("position");
    const std::size_t parentAt = fields.Position();
    const std::int32_t parent = fields.S32("parent index");
    // -1 means no parent. The count is widened to a signed type because against an unsigned one -1
    // would turn into 4294967295 and be refused as out of range.
    if (parent < -1 || parent >= static_cast<std::int64_t>(count)) {
      parser.Fail(parentAt, "frame " + std::to_string(i) + " parent index " + std::to_string(parent) +
                                " out of range (" + std::to_string(count) + " frames)");
    }
    // Read only to step over the field; the value is dropped, and the writer puts 0 there.
    fields.U32("frame flags");
    frames[i].parent = parent;
  }

  // The n-th Extension names the n-th frame.
  std::uint32_t named = 0;
  // With no Extension at all, the place for more frames falls right behind the Struct.
  std::size_t extensionsEnd = frameStruct.end;
  while (std::optional<Chunk> c = children.Next()) {
    // Other chunks do not advance the count, so they never shift which frame an Extension names.
    if (c->type != kExtension) continue;
    Scope scope(parser, c->label);
    // Guards the index below. Fewer Extensions than frames is accepted: the remaining frames keep
    // empty names.
    if (named == count) parser.Fail(c->header, "no frame for this Extension (" + std::to_string(count) + " frames)");
    Frame& frame = frames[named];
    frame.name = ReadFrameExtension(parser, *c, named, chain, frame.extensions);
    ++named;
    extensionsEnd = c->end;
  }
  parser.modelPlaces.moreFrames = {extensionsEnd, 0, chain};
  parser.modelPlaces.frameListStamp = list.stamp;
  return frames;
}

}  // namespace stream

namespace writer {

Chunk FrameListChunk(const std::vector<Frame>& frames) {
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(frames.size()));
  std::vector<Chunk> extensions;
  for (const Frame& f : frames) {
    for (float v : f.rotation) PutF32(s, v);
    PutF32(s, f.position.x);
    PutF32(s, f.position.y);
    PutF32(s, f.position.z);
    // -1 is written as 0xFFFFFFFF, which the reader's signed read turns back into -1.
    PutU32(s, static_cast<std::uint32_t>(f.parent));
    PutU32(s, 0);  // flags
    // Written even for a frame with no name and nothing kept, since a missing Extension would
    // shift every later name onto the wrong frame.
    Chunk extension = Leaf(chunk::kExtension);
    // The name goes ahead of the kept chunks, because the reader takes the first Node Name it
    // meets.
    if (!f.name.empty()) extension.children.push_back(Leaf(chunk::kNodeName, f.name));
    AppendKept(extension, f.extensions);
    extensions.push_back(std::move(extension));
  }
  return Container(chunk::kFrameList, s, std::move(extensions));
}

}  // namespace writer

}  // namespace modelfile
