// The Clump, a model file's one top-level chunk: its Frame List, Geometry
// List and Atomics, and its Extension, kept. The model reader's entry points.

#include <optional>
#include <string>
#include <vector>

#include "modelfile/reader.hpp"
#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {
namespace {

using namespace chunk;

// Walks the clump's children in file order and fills the Model as it goes, so an atomic is checked
// against a model holding just what came before it. The Struct is taken before the loop, for its
// place alone: the atomics are counted by the loop, not from the Struct.
Model ParseModel(Parser& parser) {
  const Chunk clump = Root(parser, kClump);
  Scope root(parser, clump.label);
  Children children(parser, clump.body, clump.end);
  parser.modelPlaces.clump = clump.Span();
  parser.modelPlaces.clumpStruct = children.Struct().Span();
  Model model;
  bool haveFrames = false;
  bool haveGeometries = false;
  Damage owner;
  owner.owner = Damage::Owner::kClump;
  while (std::optional<Chunk> c = children.Next()) {
    Scope scope(parser, c->label);
    switch (c->type) {
      case kFrameList:
        if (haveFrames) parser.Fail(c->header, "a second Frame List");
        model.frames = ReadFrameList(parser, *c, {clump.header});
        haveFrames = true;
        break;
      case kGeometryList:
        if (haveGeometries) parser.Fail(c->header, "a second Geometry List");
        model.geometries = ReadGeometryList(parser, *c, {clump.header});
        haveGeometries = true;
        break;
      case kAtomic:
        // Its indices can only be checked against lists already read.
        if (!haveFrames) parser.Fail(c->header, "no Frame List before it");
        if (!haveGeometries) parser.Fail(c->header, "no Geometry List before it");
        // The size before the push is the new atomic's own index, 0 for the first. The span is
        // pushed right after it, so modelPlaces.atomics and model.atomics stay parallel.
        model.atomics.push_back(ReadAtomic(parser, *c, static_cast<std::uint32_t>(model.atomics.size()), model));
        parser.modelPlaces.atomics.push_back(c->Span());
        break;
      case kExtension: {
        // A further Extension is not refused: its kept chunks go behind the earlier ones, and
        // ModelChunk writes them all into one Extension.
        std::vector<KeptChunk> kept = WalkExtension(parser, *c, owner);
        model.extensions.insert(model.extensions.end(), kept.begin(), kept.end());
        break;
      }
      default:
        break;
    }
  }
  // Tested after the loop because a clump without atomics never meets the checks above. Such a
  // clump is accepted as long as both lists are there.
  if (!haveFrames) parser.Fail(clump.end, "no Frame List");
  if (!haveGeometries) parser.Fail(clump.end, "no Geometry List");
  model.damage = std::move(parser.damage);
  return model;
}

}  // namespace
}  // namespace stream

ModelResult ReadModel(std::string_view bytes, std::string_view displayName) {
  return stream::Read<Model>(bytes, displayName, stream::ParseModel);
}

// `places` is assigned once ParseModel has returned, so it describes a complete reading.
ModelResult ReadModel(std::string_view bytes, std::string_view displayName, ModelPlaces& places) {
  return stream::Read<Model>(bytes, displayName, [&](stream::Parser& parser) {
    Model model = stream::ParseModel(parser);
    places = std::move(parser.modelPlaces);
    return model;
  });
}

namespace writer {

// The Frame List and Geometry List must go before the atomics, or ParseModel would refuse the
// result. The Extension is written even when nothing was kept.
Chunk ModelChunk(const Model& model) {
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(model.atomics.size()));
  PutU32(s, 0);  // lights
  PutU32(s, 0);  // cameras
  Chunk clump = Container(chunk::kClump, s);
  clump.children.push_back(FrameListChunk(model.frames));
  clump.children.push_back(GeometryListChunk(model.geometries));
  for (const Atomic& a : model.atomics) clump.children.push_back(AtomicChunk(a));
  Chunk extension = Leaf(chunk::kExtension);
  AppendKept(extension, model.extensions);
  clump.children.push_back(std::move(extension));
  return clump;
}

std::string WriteModel(const Model& model) { return Serialize(ModelChunk(model)); }

}  // namespace writer

}  // namespace modelfile
