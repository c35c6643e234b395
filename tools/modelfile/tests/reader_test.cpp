/*
 * Checks the model and dictionary readers against files made by the test writer. Well-formed
 * models are written, read and written again, and both the model and the bytes must come back the
 * same. For the rest, a tree of chunks is built from a model, changed in one place and serialized;
 * the reader must then skip or keep the odd chunk, fall back to other data, or refuse with an
 * exact message. Offsets in those messages come from a mark set on a chunk of the tree, not from
 * fixed numbers. Later tests cover the fields needed for drawing, bin meshes and the notes about
 * them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <variant>

#include "modelfile/chunks.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"

namespace modelfile {
namespace {

namespace w = testing;
using namespace chunk;

// Three frames, two geometries; the second geometry has a textured, a
// second and an untextured material.
Model VehicleModel() {
  // The tests below rely on these counts: indices such as Geometry 1, Material 0 or Atomic 2, and
  // messages such as "(3 frames)", are tied to this model. Frames 1 and 2 share geometry 1 through
  // their atomics.
  Model model;
  model.frames = {{"chassis", -1}, {"siren_l", 0}, {"siren_r", 0}};
  model.geometries = {{{{"body", ""}}}, {{{"vehiclespclights", "lightmask"}, {"glass", ""}, {"", ""}}}};
  model.atomics = {{0, 0}, {1, 1}, {2, 1}};
  return model;
}

const std::vector<std::string> kTextures = {"body", "vehiclespclights", "vehiclespclights_on"};

// Gives text for a good result too, so an assertion that expected an error prints something
// readable instead of throwing.
std::string Message(const ModelResult& result) {
  const auto* error = std::get_if<ReadError>(&result);
  return error ? error->message : "(read without error)";
}
std::string Message(const DictionaryResult& result) {
  const auto* error = std::get_if<ReadError>(&result);
  return error ? error->message : "(read without error)";
}

TEST(ReadModel, ReadsWhatTheWriterWrote) {
  const std::string bytes = w::WriteModel(VehicleModel());
  const ModelResult result = ReadModel(bytes, "car.dff");
  ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
  EXPECT_EQ(std::get<Model>(result), VehicleModel());
  // Comparing bytes is stricter than comparing models: model equality passes over kept extension
  // chunks and atomic flags, and a loss there would show only here.
  EXPECT_EQ(w::WriteModel(std::get<Model>(result)), bytes) << "what was read writes the same file";
}

TEST(ReadModel, ResolvesRepeatedMaterialsAndKeepsTheSlots) {
  Model desc;
  desc.frames = {{"body", -1}};
  // A slot of -1 has a Material chunk of its own; another number names the earlier slot it
  // repeats. The number counts slots and not chunks: slot 4 says 2 and so takes "b", and slot 3
  // says 1, itself a repeat of slot 0, and so takes "a".
  desc.geometries = {{{{"a", ""}, {"a", ""}, {"b", ""}, {"a", ""}, {"b", ""}, {"a", ""}}, {-1, 0, -1, 1, 2, 0}}};
  const std::string bytes = w::WriteModel(desc);
  const ModelResult result = ReadModel(bytes, "car.dff");
  ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
  const Geometry& read = std::get<Model>(result).geometries.at(0);
  // The slots come back as stored. Slot 3 keeps its 1 and is not shortened to 0, or the rewritten
  // file would differ.
  EXPECT_EQ(read.slots, (std::vector<std::int32_t>{-1, 0, -1, 1, 2, 0}));
  EXPECT_EQ(read, desc.geometries[0]);
  EXPECT_EQ(w::WriteModel(std::get<Model>(result)), bytes) << "written again, the list keeps its repeats";
}

// A light bar turned a quarter about z on the chassis, and a node on the bar:
// the node's place in the model goes through both parents.
Model PlacedModel() {
  // The nine rotation values are three axes in turn, so the bar's x axis is (0, 1, 0) and its y
  // axis (-1, 0, 0). The siren's 0.5 along the bar's x thus becomes 0.5 along the model's y.
  Model desc;
  desc.frames = {{"chassis", -1, {0, 0, 0.5f}},
                 {"bar", 0, {0, -0.2f, 1}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
                 {"siren_l", 1, {0.5f, 0, 0.125f}}};
  desc.geometries = {{{{"body", ""}}, {}, {{-1, -2, 0}, {1, -2, 0}, {1, 2, 0}, {-1, 2, 1}}, {{0, 1, 2}, {0, 2, 3}}}};
  desc.atomics = {{0, 0}};
  return desc;
}

TEST(ReadModel, ReadsFramePlacementsAndTheMesh) {
  const std::string bytes = w::WriteModel(PlacedModel());
  const ModelResult result = ReadModel(bytes, "car.dff");
  ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
  const Model& model = std::get<Model>(result);
  EXPECT_EQ(w::WriteModel(model), bytes) << "what was read writes the same file";
  ASSERT_EQ(model.frames.size(), 3u);
  EXPECT_EQ(model.frames[1].position, (Vec3{0, -0.2f, 1}));
  EXPECT_EQ(model.frames[1].rotation, (std::array<float, 9>{0, 1, 0, -1, 0, 0, 0, 0, 1}));
  ASSERT_EQ(model.geometries.size(), 1u);
  EXPECT_EQ(model.geometries[0].vertices, (std::vector<Vec3>{{-1, -2, 0}, {1, -2, 0}, {1, 2, 0}, {-1, 2, 1}}));
  EXPECT_EQ(model.geometries[0].triangles, (std::vector<std::array<std::uint16_t, 3>>{{0, 1, 2}, {0, 2, 3}}));

  const std::vector<Placement> placed = Placements(model);
  // Worked through the parents: the bar is at 0.5 + 1 = 1.5 in z. The siren's turned offset (0,
  // 0.5, 0.125) added to the bar's (0, -0.2, 1.5) gives (0, 0.3, 1.625). Leaving out the bar's
  // rotation would put 0.5 in x instead.
  const Vec3 expected[] = {{0, 0, 0.5f}, {0, -0.2f, 1.5f}, {0, 0.3f, 1.625f}};
  for (std::size_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    const Vec3 origin = placed[f].Apply({0, 0, 0});
    EXPECT_NEAR(origin.x, expected[f].x, 1e-6);
    EXPECT_NEAR(origin.y, expected[f].y, 1e-6);
    EXPECT_NEAR(origin.z, expected[f].z, 1e-6);
  }
  // The bar's own x axis points forward in the model.
  const Vec3 ahead = placed[1].Apply({1, 0, 0});
  EXPECT_NEAR(ahead.y, 0.8, 1e-6);
}

TEST(Placements, CutAParentLoopInsteadOfFollowingIt) {
  Model model;
  model.frames.resize(3);
  // Frames 0 and 1 are each other's parent and frame 2 is its own. Following the parents without a
  // stop would not end for either kind of loop.
  model.frames[0].parent = 1;
  model.frames[1].parent = 0;
  model.frames[2].parent = 2;
  model.frames[0].position = model.frames[1].position = {0, 0, 1};
  model.frames[2].position = {1, 0, 0};
  const std::vector<Placement> placed = Placements(model);
  ASSERT_EQ(placed.size(), 3u);
  // Whichever of the two is taken as the root has z = 1 and the other has 1 + 1 = 2, so the sum is
  // 3 in both cases and the test does not fix where the loop is cut.
  EXPECT_EQ(placed[0].Apply({0, 0, 0}).z + placed[1].Apply({0, 0, 0}).z, 3.0f);  // one of the pair is the root
  // A frame that is its own parent counts as a root: its position is applied once, giving 1 in x
  // and not 2.
  EXPECT_EQ(placed[2].Apply({0, 0, 0}), (Vec3{1, 0, 0}));
}

TEST(ReadDictionary, ReadsNamesUpToTheirPadding) {
  // A name of 32 bytes leaves no room for a NUL, so the reader has to stop at the end of the
  // field. The 35-byte name loses its last three letters and reads the same as this one.
  const std::string full(32, 'x');  // fills the field: no terminator
  const DictionaryResult result =
      ReadDictionary(w::WriteDictionary({"body", "vehiclespclights", full, full + "cut"}), "car.txd");
  ASSERT_TRUE(std::holds_alternative<Dictionary>(result)) << Message(result);
  EXPECT_EQ(std::get<Dictionary>(result).textures, (std::vector<std::string>{"body", "vehiclespclights", full, full}));
}

// The child has the type of a Struct but holds plain text, so a reader that looked inside instead
// of stepping over the chunk by its size would take letters for data.
w::Chunk Unknown() {
  w::Chunk c;
  c.type = 0x7A11;
  c.data = "stray";
  c.children.push_back(w::Chunk{kStruct, "looks like a container", {}, {}, false, false});
  return c;
}

// A known chunk type where the layout does not expect it is skipped like any other.
w::Chunk MisplacedGeometry() { return w::Chunk{kGeometry, "not a geometry body", {}, {}, false, false}; }

w::Chunk DeeplyNested() {
  w::Chunk c = Unknown();
  // Wraps the chunk 500 times in a loop and moves the tree into its new parent, so the growing
  // tree is not copied at each step.
  for (int i = 0; i < 500; ++i) {
    w::Chunk outer = Unknown();
    outer.children.push_back(std::move(c));
    c = std::move(outer);
  }
  return c;
}

// The position counts children of all types, and the first child of these containers is their
// Struct, so 1 means just after it. It may equal the number of children, but not exceed it.
void InsertAt(w::Chunk& parent, std::size_t position, w::Chunk child) {
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
}

// The second argument of Child counts chunks of the type asked for only. The result refers into
// the tree, so changing it changes what is serialized from `root`.
w::Chunk& MaterialList(w::Chunk& root, std::size_t geometry) {
  return root.Child(kGeometryList).Child(kGeometry, geometry).Child(kMaterialList);
}

TEST(ReadModel, SkipsChunksItDoesNotExpect) {
  struct Case {
    const char* where;
    std::function<void(w::Chunk&)> insert;
  };
  const Case cases[] = {
      {"Clump, before the Frame List", [](w::Chunk& r) { InsertAt(r, 1, Unknown()); }},
      {"Frame List, between Extensions", [](w::Chunk& r) { InsertAt(r.Child(kFrameList), 2, Unknown()); }},
      {"frame Extension, before the name",
       [](w::Chunk& r) { InsertAt(r.Child(kFrameList).Child(kExtension, 1), 0, Unknown()); }},
      {"frame Extension, a Geometry out of place",
       [](w::Chunk& r) { InsertAt(r.Child(kFrameList).Child(kExtension, 2), 0, MisplacedGeometry()); }},
      {"Geometry List, before a Geometry", [](w::Chunk& r) { InsertAt(r.Child(kGeometryList), 2, Unknown()); }},
      {"Geometry, before its Material List",
       [](w::Chunk& r) { InsertAt(r.Child(kGeometryList).Child(kGeometry, 1), 1, Unknown()); }},
      {"Material List, between Materials", [](w::Chunk& r) { InsertAt(MaterialList(r, 1), 2, Unknown()); }},
      {"Material, before its Texture",
       [](w::Chunk& r) { InsertAt(MaterialList(r, 1).Child(kMaterial, 0), 1, Unknown()); }},
      {"Texture, before its Strings",
       [](w::Chunk& r) { InsertAt(MaterialList(r, 1).Child(kMaterial, 0).Child(kTexture), 1, Unknown()); }},
      {"Atomic, after its Struct", [](w::Chunk& r) { InsertAt(r.Child(kAtomic, 1), 1, Unknown()); }},
      {"Clump, 500 levels deep", [](w::Chunk& r) { r.children.push_back(DeeplyNested()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // The tree is built anew for each case because the insertion changes it; otherwise the strays
    // of earlier cases would pile up.
    w::Chunk root = w::ModelChunk(VehicleModel());
    c.insert(root);
    const ModelResult result = ReadModel(w::Serialize(root), "car.dff");
    ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
    // Skipping must also leave the counting alone: a stray between two Extensions or two Materials
    // must not shift the names that follow to another frame or slot.
    EXPECT_EQ(std::get<Model>(result), VehicleModel());
  }
}

TEST(ReadDictionary, SkipsChunksItDoesNotExpect) {
  w::Chunk root = w::DictionaryChunk(kTextures);
  InsertAt(root, 1, Unknown());
  // The deep tree goes between the texture's Struct and what follows it, and the next texture's
  // name is still found only if the whole tree is stepped over.
  InsertAt(root.Child(kTextureNative, 1), 1, DeeplyNested());
  const DictionaryResult result = ReadDictionary(w::Serialize(root), "car.txd");
  ASSERT_TRUE(std::holds_alternative<Dictionary>(result)) << Message(result);
  EXPECT_EQ(std::get<Dictionary>(result).textures, kTextures);
}

// Each case damages a well-formed file and marks the chunk the fault lies in;
// "{at}" in the expected message is the marked chunk's offset plus `delta`,
// "{size}" the size its header declares.
struct Damage {
  const char* fault;
  // A function and not a finished tree, so a case's damage is done on a fresh copy and cannot
  // reach another case.
  std::function<w::Chunk()> make;
  // Counted from the start of the marked chunk's header: 0 points at the header, 12 at the first
  // byte of data, and 16 at the second word of a Struct, such as an atomic's geometry index.
  std::size_t delta;
  std::string expected;
  bool dictionary = false;
  std::size_t keep = 0;  // nonzero: only this many leading bytes survive
};

constexpr std::uint32_t kPluginChunk = 0x0253F2F8;  // another plugin's

w::Chunk Damaged(const std::function<void(w::Chunk&)>& damage) {
  w::Chunk root = w::ModelChunk(VehicleModel());
  damage(root);
  return root;
}

// Hands the same chunk back so that marking and damaging fit in one expression. A tree should
// carry one mark, the chunk whose offset the message gives.
w::Chunk& Marked(w::Chunk& chunk) {
  chunk.marked = true;
  return chunk;
}

// Marks as well as finds. A case whose message points at another chunk must reach the Struct
// through Child instead, or two chunks would be marked.
w::Chunk& StructOf(w::Chunk& chunk) { return Marked(chunk.Child(kStruct)); }

// Starts from PlacedModel because its only geometry has vertices and triangles to damage; the
// geometries of VehicleModel have none.
w::Chunk MeshDamaged(const std::function<void(std::string& mesh)>& damage) {
  w::Chunk root = w::ModelChunk(PlacedModel());
  damage(StructOf(root.Child(kGeometryList).Child(kGeometry)).data);
  return root;
}

std::string Hex(std::size_t value) {
  char text[32];
  // Upper-case digits after a lower-case 0x, the form of the reader's messages, which are compared
  // as whole strings.
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Expand(std::string text, const std::string& token, const std::string& value) {
  // Replaces the first occurrence only and returns the text unchanged when the token is absent, so
  // messages without an offset pass through as they are.
  const std::size_t at = text.find(token);
  return at == std::string::npos ? text : text.replace(at, token.size(), value);
}

// Every chunk of an Extension the reader does not read is kept, and written
// back where it stood; what the reader reads past is recorded with its offset.
TEST(ReadModel, KeepsEveryExtensionChunkItDoesNotRead) {
  w::Chunk root = w::ModelChunk(VehicleModel());
  const auto plugin = [](std::string data) { return w::Leaf(kPluginChunk, std::move(data)); };
  root.Child(kFrameList).Child(kExtension, 1).children.push_back(plugin("frame"));
  root.Child(kGeometryList).Child(kGeometry, 1).Child(kExtension).children.push_back(plugin("geometry"));
  w::Chunk& material = MaterialList(root, 1).Child(kMaterial, 0);
  material.Child(kExtension).children.push_back(plugin("material"));
  material.Child(kTexture).Child(kExtension).children.push_back(plugin("texture"));
  root.Child(kAtomic, 2).Child(kExtension).children.push_back(plugin("atomic"));
  // Byte 8 is the third word of the Atomic's Struct, after the frame and geometry indices, and
  // holds its flags.
  w::SetU32(root.Child(kAtomic, 2).Child(kStruct).data, 8, 4);  // render only
  w::Chunk& clump = root.Child(kExtension);
  clump.children.push_back(plugin("clump"));
  clump.children.push_back(plugin("cut"));
  // The chunk holds the three bytes of "cut" but declares ten. The reader must keep what is there,
  // note the damage and still accept the file.
  clump.children.back().size = 10;  // runs 7 bytes past
  Marked(clump.children.back());
  const std::string bytes = w::Serialize(root);

  const ModelResult result = ReadModel(bytes, "car.dff");
  ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
  const Model& model = std::get<Model>(result);
  // Equality looks past the kept chunks and the changed flags, which is why both are checked one
  // by one below.
  EXPECT_EQ(model, VehicleModel()) << "the same model as without the chunks it does not read";
  const auto kept = [&](const std::vector<KeptChunk>& chunks) {
    std::string text;
    // Drops each chunk's header and ends its data with a semicolon, so that one comparison shows
    // the number, the order and the content of the chunks.
    for (const KeptChunk& c : chunks) text += c.bytes.substr(kHeaderSize) + ";";
    return text;
  };
  EXPECT_EQ(kept(model.frames[1].extensions), "frame;");
  EXPECT_EQ(kept(model.geometries[1].extensions), "geometry;");
  EXPECT_EQ(kept(model.geometries[1].materials[0].extensions), "material;");
  EXPECT_EQ(kept(model.geometries[1].materials[0].textureExtensions), "texture;");
  EXPECT_EQ(kept(model.atomics[2].extensions), "atomic;");
  EXPECT_EQ(model.atomics[2].flags, 4u);
  EXPECT_EQ(kept(model.extensions), "clump;cut;");
  ASSERT_EQ(model.damage.size(), 1u);
  EXPECT_EQ(model.damage[0].at, w::MarkedOffset(root));
  // The qualifier is needed because the struct of test cases above has the same name and hides the
  // library's.
  EXPECT_EQ(model.damage[0].kind, modelfile::Damage::Kind::kRunsPast);
  EXPECT_EQ(model.damage[0].owner, modelfile::Damage::Owner::kClump);
  EXPECT_EQ(model.damage[0].bytes, 7u);
  EXPECT_TRUE(model.damage[0].read);
  EXPECT_EQ(w::WriteModel(model), bytes) << "written again, every kept chunk stands where it stood";
}

// A repeated Material's kept chunks stay with the slot that holds its chunk:
// repeats cost no more than its names, and it is written once.
TEST(ReadModel, KeepsARepeatedMaterialsChunksOnce) {
  Model desc;
  desc.frames = {{"body", -1}};
  // Two slots and one Material chunk: the second slot repeats the first. Below, the first has the
  // plugin's chunk and the second none, and a copy in both would cost memory for every repeat.
  desc.geometries = {{{{"a", ""}, {"a", ""}}, {-1, 0}}};
  w::Chunk root = w::ModelChunk(desc);
  MaterialList(root, 0).Child(kMaterial).Child(kExtension).children.push_back(w::Leaf(kPluginChunk, "data"));
  const std::string bytes = w::Serialize(root);
  const ModelResult result = ReadModel(bytes, "car.dff");
  ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
  const Geometry& read = std::get<Model>(result).geometries.at(0);
  EXPECT_EQ(read.materials.at(0).extensions.size(), 1u);
  EXPECT_EQ(read.materials.at(1).extensions.size(), 0u);
  EXPECT_EQ(w::WriteModel(std::get<Model>(result)), bytes);
}

TEST(ReadModel, ReportsDamageWithOffsetAndChunkPath) {
  // Offsets are added up from the layout. The parent of frame 2 lies after the Struct's 12-byte
  // header, the 4-byte count, two frames of 56 bytes and 48 bytes of the third, so 12 + 4 + 112 +
  // 48 = 176 bytes from the start of the Struct.
  const Damage cases[] = {
      {"file shorter than a chunk header", [] { return Damaged([](w::Chunk& r) { Marked(r); }); }, 0,
       "car.dff: offset {at}: chunk header needs 12 bytes, 5 remain", false, 5},
      {"file cut short", [] { return Damaged([](w::Chunk& r) { Marked(r); }); }, 0,
       "car.dff: offset {at}: Clump: size {size} runs past the end of the file", false, 100},
      {"stray bytes too short for a header",
       [] {
         return Damaged([](w::Chunk& r) {
           // Written without a header, so the list ends in five bare bytes, and the reader finds 5
           // where the next header needs 12.
           r.Child(kFrameList).children.push_back(w::Chunk{0, "12345", {}, {}, true, true});
         });
       },
       0, "car.dff: offset {at}: Frame List: chunk header needs 12 bytes, 5 remain"},
      {"size past the parent",
       [] { return Damaged([](w::Chunk& r) { Marked(r.Child(kGeometryList).Child(kGeometry, 1)).size = 0xFFFFFFFF; }); },
       0, "car.dff: offset {at}: Geometry List > Geometry 1: size 4294967295 runs past the end of its parent"},
      {"frame count exceeds the chunk",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(r.Child(kFrameList)).data, 0, 1000); }); }, 12,
       "car.dff: offset {at}: Frame List: count 1000 exceeds the chunk"},
      {"geometry count exceeds the chunk",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(r.Child(kGeometryList)).data, 0, 4000000); }); }, 12,
       "car.dff: offset {at}: Geometry List: count 4000000 exceeds the chunk"},
      {"material count exceeds the chunk",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(MaterialList(r, 1)).data, 0, 4000000); }); }, 12,
       "car.dff: offset {at}: Geometry List > Geometry 1 > Material List: count 4000000 exceeds the chunk"},
      {"fewer Geometry chunks than the count",
       [] {
         return Damaged([](w::Chunk& r) {
           // Found with Child and not StructOf, because the mark belongs on the first Atomic: the
           // missing Geometry is noticed only where the list ends.
           w::SetU32(r.Child(kGeometryList).Child(kStruct).data, 0, 3);
           Marked(r.Child(kAtomic, 0));  // starts where the list ends
         });
       },
       0, "car.dff: offset {at}: Geometry List: count 3 but 2 Geometry chunks"},
      {"frame parent out of range",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(r.Child(kFrameList)).data, 4 + 56 * 2 + 48, 3); }); },
       12 + 4 + 56 * 2 + 48, "car.dff: offset {at}: Frame List: frame 2 parent index 3 out of range (3 frames)"},
      {"Extension without a frame",
       [] {
         return Damaged([](w::Chunk& r) {
           // The writer has already made one Extension for each of the three frames, so this is
           // the fourth and has no frame left to name.
           r.Child(kFrameList).children.push_back(w::Chunk{kExtension, {}, {}, {}, false, true});
         });
       },
       0, "car.dff: offset {at}: Frame List > Extension 3: no frame for this Extension (3 frames)"},
      {"atomic frame index out of range",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(r.Child(kAtomic, 1)).data, 0, 9); }); }, 12,
       "car.dff: offset {at}: Atomic 1: frame index 9 out of range (3 frames)"},
      {"atomic geometry index out of range",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(r.Child(kAtomic, 1)).data, 4, 2); }); }, 16,
       "car.dff: offset {at}: Atomic 1: geometry index 2 out of range (2 geometries)"},
      {"Atomic Struct too short",
       [] { return Damaged([](w::Chunk& r) { StructOf(r.Child(kAtomic, 0)).data.resize(4); }); }, 16,
       "car.dff: offset {at}: Atomic 0: Struct ends before the geometry index"},
      {"Atomic before the lists",
       [] {
         return Damaged([](w::Chunk& r) {
           w::Chunk atomic = r.Child(kAtomic, 0);
           InsertAt(r, 2, atomic);  // after the Frame List, before the Geometry List
           // The insertion took a copy, so the mark goes on the chunk now in the tree and not on
           // the local one.
           Marked(r.children[2]);
         });
       },
       0, "car.dff: offset {at}: Atomic 0: no Geometry List before it"},
      {"material repeats itself",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(MaterialList(r, 1)).data, 8, 1); }); }, 12 + 8,
       "car.dff: offset {at}: Geometry List > Geometry 1 > Material List: material 1 repeats index 1, which is not "
       "an earlier material"},
      {"material repeat index below -1",
       [] { return Damaged([](w::Chunk& r) { w::SetU32(StructOf(MaterialList(r, 1)).data, 8, 0xFFFFFFFE); }); },
       12 + 8,
       "car.dff: offset {at}: Geometry List > Geometry 1 > Material List: material 1 repeats index -2, which is "
       "not an earlier material"},
      {"repeats of a long name copy too much",
       [] {
         return Damaged([](w::Chunk& r) {
           // 1 MiB name, then 17 repeats of it: one past the 16 MiB that repeats may add.
           w::Chunk& list = MaterialList(r, 1);
           // The mask name is emptied so that the texture's name alone decides how much a repeat
           // copies.
           w::Chunk& texture = list.Child(kMaterial, 0).Child(kTexture);
           texture.Child(kString, 0).data = std::string(1 << 20, 'x');
           texture.Child(kString, 1).data = std::string(4, '\0');
           std::string& slots = StructOf(list).data;
           slots.clear();
           // Twenty slots: one new, 17 repeats of it and two new. The three new ones match the
           // three Material chunks, so nothing but the copying is at fault. Sixteen repeats reach
           // exactly 16 MiB and pass; the next one, material 17, is refused at 12 + 4 + 4 * 17 =
           // 84 bytes into the marked Struct.
           w::PutU32(slots, 20);
           w::PutU32(slots, 0xFFFFFFFF);
           for (int i = 0; i < 17; ++i) w::PutU32(slots, 0);
           w::PutU32(slots, 0xFFFFFFFF);
           w::PutU32(slots, 0xFFFFFFFF);
         });
       },
       12 + 4 + 4 * 17,
       "car.dff: offset {at}: Geometry List > Geometry 1 > Material List: material 17: repeated materials copy "
       "more than 16 MiB of names"},
      {"fewer Material chunks than declared",
       [] {
         return Damaged([](w::Chunk& r) {
           // Takes the last Material away and leaves the list's Struct alone, so three new
           // materials are still declared for the two chunks left.
           MaterialList(r, 1).children.pop_back();
           Marked(r.Child(kGeometryList).Child(kGeometry, 1).Child(kExtension));  // starts where the list ends
         });
       },
       0,
       "car.dff: offset {at}: Geometry List > Geometry 1 > Material List: the list declares 3 new materials but "
       "holds 2 Material chunks"},
      // What the plugin needs is read whole: a frame's Extension up to its
      // name, a textured Material up to its Texture.
      {"a chunk before a frame's name runs past its Extension",
       [] {
         return Damaged([](w::Chunk& r) {
           w::Chunk& extension = r.Child(kFrameList).Child(kExtension, 1);
           w::Chunk plugin = w::Leaf(kPluginChunk);
           plugin.size = 0xFFFF;
           // Stands first in the Extension, before the frame's name. Past a broken size the reader
           // cannot know where the name begins, so here it refuses, while the same damage after
           // what it needs is only noted.
           extension.children.insert(extension.children.begin(), Marked(plugin));
         });
       },
       0, "car.dff: offset {at}: Frame List > Extension 1 > chunk 0x253F2F8: size 65535 runs past the end of its parent"},
      {"a chunk before a Material's Texture runs past the Material",
       [] {
         return Damaged([](w::Chunk& r) {
           w::Chunk& material = MaterialList(r, 1).Child(kMaterial, 0);
           w::Chunk plugin = w::Leaf(kPluginChunk);
           plugin.size = 0xFFFF;
           // One place after the Material's Struct and so before its Texture, which could not be
           // found past the broken size.
           material.children.insert(material.children.begin() + 1, Marked(plugin));
         });
       },
       0,
       "car.dff: offset {at}: Geometry List > Geometry 1 > Material List > Material 0 > chunk 0x253F2F8: size 65535 "
       "runs past the end of its parent"},
      {"a dictionary read as a model file", [] {
         w::Chunk root = w::DictionaryChunk(kTextures);
         // The message has no offset, but the loop below asks for the marked one in every case.
         root.marked = true;
         return root;
       }, 0,
       "car.dff: this is a texture dictionary, not a model file"},
      {"vertex count exceeds the mesh",
       [] { return MeshDamaged([](std::string& mesh) { w::SetU32(mesh, 8, 100); }); }, 12 + 8,
       "car.dff: offset {at}: Geometry List > Geometry 0 > Struct: count 100 exceeds the chunk"},
      {"a triangle names a vertex beyond the count",
       [] { return MeshDamaged([](std::string& mesh) { w::SetU32(mesh, 16 + 8, 7); }); }, 12 + 16 + 8,
       "car.dff: offset {at}: Geometry List > Geometry 0 > Struct: triangle 1 names a vertex beyond the count of 4"},
      {"mesh cut before its vertices",
       [] { return MeshDamaged([](std::string& mesh) { mesh.resize(mesh.size() - 12); }); }, 12 + 8,
       "car.dff: offset {at}: Geometry List > Geometry 0 > Struct: count 4 exceeds the chunk"},
      {"texture count exceeds the chunk",
       [] {
         w::Chunk root = w::DictionaryChunk(kTextures);
         // 60000 is below 65536, so the count is the same whether it is read as 16 or as 32 bits.
         w::SetU32(StructOf(root).data, 0, 60000);
         return root;
       },
       12, "car.txd: offset {at}: Texture Dictionary: count 60000 exceeds the chunk", true},
      {"texture name cut off",
       [] {
         w::Chunk root = w::DictionaryChunk(kTextures);
         // The name field begins at byte 8 and takes 32, so it needs 40 bytes of data; 20 leaves
         // only part of it.
         StructOf(root.Child(kTextureNative, 1)).data.resize(20);
         return root;
       },
       12 + 8, "car.txd: offset {at}: Texture Native 1: Struct ends before the texture name", true},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.fault);
    const w::Chunk root = c.make();
    std::string bytes = w::Serialize(root);
    // Worked out from the tree and not from the bytes, so it holds even for the cases whose bytes
    // are cut short afterwards.
    const std::size_t marked = w::MarkedOffset(root);
    std::string expected = Expand(c.expected, "{at}", Hex(marked + c.delta));
    if (expected.find("{size}") != std::string::npos) {
      std::uint32_t declared = 0;
      // The size is the second word of the chunk's header, lowest byte first, so it is put
      // together from byte 3 down to byte 0: 10 02 00 00 gives 0x210. It is read before the cut
      // below, which can leave less than a header.
      for (int i = 3; i >= 0; --i) declared = declared << 8 | static_cast<unsigned char>(bytes.at(marked + 4 + i));
      expected = Expand(expected, "{size}", std::to_string(declared));
    }
    // Cuts the file after it was serialized whole, so its headers still declare the full sizes.
    // Keeping 5 bytes gives "5 remain"; keeping 100 leaves the first header readable and its size
    // too large.
    if (c.keep != 0) bytes.resize(c.keep);
    const std::string message = c.dictionary ? Message(ReadDictionary(bytes, "car.txd"))
                                             : Message(ReadModel(bytes, "car.dff"));
    EXPECT_EQ(message, expected);
  }
}

// A file of another kind is named as what it is, not by the number its first
// bytes make as a chunk.
TEST(ReadModel, NamesAFileOfAnotherKindPlainly) {
  struct Case {
    const char* what;
    std::string bytes;
    bool dictionary;
    const char* expected;
  };
  // Literals with NUL bytes inside, whole.
  const auto bytes = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
  // The eight-byte signature followed by the IHDR fields of a 64x64 image. The NUL bytes inside
  // count, which is why the literal's own size is used and not its length up to the first NUL.
  const std::string png = bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x40\0\0\0\x40\x08\x06\0\0\0");
  const Case cases[] = {
      {"a PNG image", png, false, "car.dff: this is a PNG image, not a model file"},
      {"a PNG image as a dictionary", png, true, "car.txd: this is a PNG image, not a texture dictionary"},
      {"a JPEG image", bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0"), false,
       "car.dff: this is a JPEG image, not a model file"},
      {"a ZIP archive", bytes("PK\x03\x04\x14\0\0\0\x08\0\0\0\0\0"), true,
       "car.txd: this is a ZIP archive, not a texture dictionary"},
      {"the model archive", bytes("VER2\x02\0\0\0\x01\0\0\0\x02\0\0\0"), false,
       "car.dff: this is a model archive (.img), not a model file"},
      {"a settings file", "[Model 596]\r\nSirenPattern = l80 r80\r\n", false,
       "car.dff: this is a text file, not a model file"},
      {"a model file as a dictionary", w::WriteModel(VehicleModel()), true,
       "car.txd: this is a model file, not a texture dictionary"},
      {"an unknown chunk first", w::Serialize(Unknown()), false,
       "car.dff: offset 0x0: first chunk is chunk 0x7A11, not a Clump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same bytes can be named differently by the two readers, since each says what it wanted
    // instead: a model file is good for one and a file of another kind for the other.
    EXPECT_EQ(c.dictionary ? Message(ReadDictionary(c.bytes, "car.txd")) : Message(ReadModel(c.bytes, "car.dff")),
              c.expected);
  }
}

// A file past the limit is refused in one line.
TEST(ReadModel, RefusesBytesPastTheLimit) {
  // The limit itself is allowed and gives an empty string, which means no refusal.
  EXPECT_EQ(SizeRefusal(std::uint64_t{64} << 20, "car.dff"), "");
  // One byte over is already told as 65 MB: the size is rounded up, or the message would say that
  // 64 MB is more than 64 MB.
  EXPECT_EQ(SizeRefusal((std::uint64_t{64} << 20) + 1, "car.dff"),
            "car.dff: 65 MB, more than a model file or texture dictionary can be (64 MB at most); not read");
  EXPECT_EQ(SizeRefusal(std::uint64_t{3} << 30, "big.txd"),
            "big.txd: 3072 MB, more than a model file or texture dictionary can be (64 MB at most); not read");

  // The content is all zeros and no dictionary, yet the message speaks of the size, so the size
  // has to be checked before the first chunk is looked at.
  const std::string bytes((std::size_t{64} << 20) + 1, '\0');
  EXPECT_EQ(Message(ReadDictionary(bytes, "big.txd")),
            "big.txd: 65 MB, more than a model file or texture dictionary can be (64 MB at most); not read");
}


// A lamp of four vertices with two materials, everything a drawing reads:
// two texture-coordinate sets (one out of 0..1), prelit colours, normals,
// material colours and surface properties, each triangle's material.
Model LampModel() {
  Model model;
  model.frames = {{"chassis", -1}};
  Geometry lamp;
  // The three surface values are ambient, specular and diffuse in that order, and all differ so
  // that a swap shows. The second material has no texture and keeps the default surface values.
  lamp.materials = {{"vehiclelights128", "", {255, 0, 175, 255}, 0.5f, 0.25f, 0.75f}, {"", "", {10, 20, 30, 128}}};
  lamp.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
  lamp.triangles = {{0, 1, 2}, {0, 2, 3}};
  // One entry for each triangle, in the same order as `triangles`.
  lamp.triangleMaterials = {0, 1};
  // The outer list holds the sets and the inner ones a pair for each vertex. The fourth pair, 7.5
  // and -3, must come back as it is, neither clamped nor wrapped.
  lamp.texCoords = {{{0, 0}, {1, 0}, {1, 1}, {7.5f, -3}}, {{0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0}}};
  lamp.prelit = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  lamp.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0.6f, 0.8f}};
  model.geometries = {lamp};
  model.atomics = {{0, 0}};
  return model;
}

ModelResult ReadBack(const std::string& bytes) { return ReadModel(bytes, "car.dff"); }

TEST(ReadModel, ReadsWhatADrawingNeeds) {
  struct Case {
    const char* what;
    std::function<void(Geometry&)> change;
    std::vector<DrawnTriangle> drawn;
  };
  const Case cases[] = {
      {"the triangle list", [](Geometry&) {}, {{{0, 1, 2}, 0}, {{0, 2, 3}, 1}}},
      {"a bin mesh of lists, materials swapped",
       [](Geometry& g) {
         // The writer makes the bin mesh from `drawn`, which here gives the two triangles the
         // opposite materials of the triangle list. The result shows which of the two the reader
         // follows.
         g.hasBinMesh = true;
         g.drawn = {{{0, 2, 3}, 0}, {{0, 1, 2}, 1}};
       },
       {{{0, 2, 3}, 0}, {{0, 1, 2}, 1}}},
      {"a bin mesh of strips, runs of one material joined",
       [](Geometry& g) {
         g.hasBinMesh = g.binMeshStrips = true;
         // The first two triangles share a material and can be written as one strip; the joints
         // must vanish again on reading, with the winding of each triangle kept.
         g.drawn = {{{0, 1, 2}, 1}, {{2, 3, 0}, 1}, {{1, 3, 2}, 0}};
       },
       {{{0, 1, 2}, 1}, {{2, 3, 0}, 1}, {{1, 3, 2}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model = LampModel();
    c.change(model.geometries[0]);
    const std::string bytes = w::WriteModel(model);
    const ModelResult result = ReadBack(bytes);
    ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
    const Model& read = std::get<Model>(result);
    // In the first case the model's own `drawn` is empty while the one read holds the list's two
    // triangles, so equality has to pass over that difference, and `drawn` is compared by itself
    // below.
    EXPECT_EQ(read, model);
    EXPECT_EQ(w::WriteModel(read), bytes) << "what was read writes the same file";
    const Geometry& g = read.geometries[0];
    EXPECT_EQ(g.drawn, c.drawn);
    EXPECT_EQ(g.materials[0].colour, (Rgba{255, 0, 175, 255}));
    EXPECT_EQ(g.materials[0].ambient, 0.5f);
    EXPECT_EQ(g.materials[0].specular, 0.25f);
    EXPECT_EQ(g.materials[0].diffuse, 0.75f);
    EXPECT_EQ(g.materials[1].colour, (Rgba{10, 20, 30, 128}));
    ASSERT_EQ(g.texCoords.size(), 2u);
    EXPECT_EQ(g.texCoords[0][3], (TexCoord{7.5f, -3}));
    EXPECT_EQ(g.prelit[3], (Rgba{13, 14, 15, 16}));
    EXPECT_EQ(g.normals[3], (Vec3{0, 0.6f, 0.8f}));
    EXPECT_EQ(g.triangleMaterials, (std::vector<std::uint16_t>{0, 1}));
  }
}

// The writer's default model is written as it always was: the suite's
// fixtures and the files their tests compare byte for byte depend on it.
TEST(WriteModel, LeavesFilesWithoutTheDrawingFieldsAsTheyWere) {
  const w::Chunk root = w::ModelChunk(PlacedModel());
  // Flags 0x02 (positions alone), then the triangle and vertex counts, one
  // morph target; each Material white with surface properties of 1.
  const std::string& mesh = root.children[2].children[1].children[0].data;
  // The explicit length of 16 keeps the zero bytes, which would otherwise end the string after its
  // first byte.
  EXPECT_EQ(mesh.substr(0, 16), std::string("\x02\0\0\0\x02\0\0\0\x04\0\0\0\x01\0\0\0", 16));
  // Goes by position and not by type, so an added or moved chunk would be noticed as well:
  // Geometry List, first Geometry, Material List, first Material, then its Struct.
  const std::string& material = root.children[2].children[1].children[1].children[1].children[0].data;
  // A float of 1 is 0x3F800000, stored as 00 00 80 3F, and stands three times at the end. The FF
  // bytes are the white colour and the single 01 says that the material has a texture.
  EXPECT_EQ(material, std::string("\0\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\x01\0\0\0\0\0\x80\x3F\0\0\x80\x3F\0\0\x80\x3F", 28));
}

// A bin mesh chunk put in place of the writer's, in the first geometry's Extension.
std::string WithBinMesh(const Model& model, const w::Chunk& binMesh) {
  w::Chunk root = w::ModelChunk(model);
  w::Chunk& extension = root.Child(kGeometryList).Child(kGeometry).Child(kExtension);
  // Replaces the Extension's whole content, so the given chunk is the only bin mesh the reader can
  // find.
  extension.children = {binMesh};
  return w::Serialize(root);
}

TEST(ReadModel, TurnsStripsIntoTrianglesDroppingDegenerateOnes) {
  struct Case {
    const char* what;
    std::vector<w::BinMeshPart> parts;
    std::vector<DrawnTriangle> drawn;
  };
  // A strip draws a triangle at each index from the third on, with the first two corners swapped
  // at odd places. 0 1 2 3 gives 0 1 2 and then 2 1 3. In 0 1 2 2 3 3 0 1 the four triangles in
  // the middle repeat an index and are dropped, and the last, at place 5, turns 3 0 1 into 0 3 1.
  // Dropped triangles still count as places: after the one with index 9 is left out, 0 1 2 stands
  // at place 1 and becomes 1 0 2.
  const Case cases[] = {
      {"every other triangle turned round", {{0, {0, 1, 2, 3}}}, {{{0, 1, 2}, 0}, {{2, 1, 3}, 0}}},
      {"a repeated index between two runs",
       {{1, {0, 1, 2, 2, 3, 3, 0, 1}}},
       {{{0, 1, 2}, 1}, {{0, 3, 1}, 1}}},
      {"two parts, a short one drawing nothing", {{0, {3, 2}}, {1, {1, 2, 3}}}, {{{1, 2, 3}, 1}}},
      {"an index past the vertices leaves its triangles out",
       {{0, {9, 0, 1, 2}}},
       {{{1, 0, 2}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ModelResult result = ReadBack(WithBinMesh(LampModel(), w::BinMeshChunk(true, c.parts)));
    ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
    const Geometry& g = std::get<Model>(result).geometries[0];
    EXPECT_TRUE(g.hasBinMesh);
    EXPECT_TRUE(g.binMeshStrips);
    // An index past the vertices costs only the triangles that use it; it does not count as a
    // fault of the whole bin mesh.
    EXPECT_EQ(g.binMeshFault, "");
    EXPECT_EQ(g.drawn, c.drawn);
  }
}

// A file whose bin mesh is damaged reads as before bin meshes were read:
// drawn from its triangle list, the fault kept to be told.
TEST(ReadModel, DrawsFromTheListWhereTheBinMeshIsDamaged) {
  const auto raw = [](std::string data) {
    w::Chunk c;
    c.type = kBinMesh;
    c.data = std::move(data);
    return c;
  };
  std::string overrunMeshes = w::BinMeshChunk(false, {{0, {0, 1, 2}}}).data;
  // The word at byte 4 is the number of meshes. The first mesh is still whole, so the fault is
  // found at mesh 1.
  w::SetU32(overrunMeshes, 4, 1000);
  std::string overrunIndices = w::BinMeshChunk(false, {{0, {0, 1, 2}}}).data;
  // The word at byte 12 is the first mesh's index count. Four times 0x40000000 is 2 to the power
  // of 32, which wraps to 0 in 32 bits, so a byte count held in 32 bits would seem to fit.
  w::SetU32(overrunIndices, 12, 0x40000000);
  std::string oddKind = w::BinMeshChunk(false, {{0, {0, 1, 2}}}).data;
  // The first word is the kind, and 2 stands for neither of the two known ones.
  w::SetU32(oddKind, 0, 2);
  w::Chunk overrunSize = w::BinMeshChunk(false, {{0, {0, 1, 2}}});
  overrunSize.size = 1000;
  w::Chunk cut = raw("\x01\0\0\0");
  struct Case {
    const char* what;
    w::Chunk binMesh;
    std::string fault;
  };
  const Case cases[] = {
      {"a mesh count past the chunk", raw(overrunMeshes), "mesh 1: cut short"},
      {"an index count past the chunk", raw(overrunIndices), "mesh 0: 1073741824 indices run past the chunk"},
      {"neither list nor strip", raw(oddKind), "its kind 2 is neither a list nor a strip"},
      {"a material past the list", w::BinMeshChunk(false, {{2, {0, 1, 2}}}), "mesh 0: material 2 of 2"},
      {"a header cut short", cut, "its header is cut short"},
      {"a size past the Extension", overrunSize, "its size runs past the Extension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = WithBinMesh(LampModel(), c.binMesh);
    if (c.binMesh.size) {
      // Only the bin mesh's own size is wrong: the chunks above keep theirs.
      const std::string good = WithBinMesh(LampModel(), raw(w::BinMeshChunk(false, {{0, {0, 1, 2}}}).data));
      bytes = good;
      // Finds the chunk by the bytes of its type, 0x50E with the lowest byte first, and overwrites
      // the size in the word after it.
      const std::size_t at = bytes.find(std::string("\x0E\x05\0\0", 4));
      w::SetU32(bytes, at + 4, 1000);
    }
    const ModelResult result = ReadBack(bytes);
    ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
    const Geometry& g = std::get<Model>(result).geometries[0];
    EXPECT_FALSE(g.hasBinMesh);
    EXPECT_EQ(g.binMeshFault, c.fault);
    // Both the triangles and their materials come from the triangle list, with nothing taken over
    // from the part of the bin mesh that could still be read.
    EXPECT_EQ(g.drawn, (std::vector<DrawnTriangle>{{{0, 1, 2}, 0}, {{0, 2, 3}, 1}}));
  }
}

TEST(BinMeshMismatches, CountsTrianglesTheListGivesAnotherMaterial) {
  struct Case {
    const char* what;
    std::vector<DrawnTriangle> drawn;
    std::size_t mismatches;
  };
  // Triangles are matched by their three corners, whatever comes first and whichever way they
  // turn: 2 3 0 is the list's 0 2 3, and 1 0 2 is its 0 1 2. A match in another material counts,
  // and a triangle without a match does not.
  const Case cases[] = {
      {"the same triangles and materials, other order and winding", {{{2, 3, 0}, 1}, {{1, 0, 2}, 0}}, 0},
      {"one in another material", {{{0, 1, 2}, 1}, {{0, 2, 3}, 1}}, 1},
      {"both swapped", {{{0, 1, 2}, 1}, {{0, 2, 3}, 0}}, 2},
      {"a triangle the list lacks is no mismatch", {{{1, 2, 3}, 1}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Geometry g = LampModel().geometries[0];
    g.hasBinMesh = true;
    g.drawn = c.drawn;
    EXPECT_EQ(BinMeshMismatches(g), c.mismatches);
  }
  EXPECT_EQ(BinMeshMismatches(LampModel().geometries[0]), 0u) << "no bin mesh, nothing to disagree";
}

TEST(MeshNotes, NamesEachGeometryWhoseBinMeshDisagreesOrDoesNotRead) {
  Model model = LampModel();
  model.frames.push_back({"bonnet", 0});
  model.geometries.push_back(model.geometries[0]);
  model.geometries.push_back(model.geometries[0]);
  // Geometry 2 gets no atomic on purpose. No frame leads to it, so its note below gives the number
  // alone, while geometry 1 is named with its frame.
  model.atomics = {{0, 0}, {1, 1}};
  model.geometries[1].hasBinMesh = true;
  // The first two triangles have their materials swapped and count as two; the third is not in the
  // list and adds nothing.
  model.geometries[1].drawn = {{{0, 1, 2}, 1}, {{0, 2, 3}, 0}, {{1, 2, 3}, 0}};
  w::Chunk root = w::ModelChunk(model);
  // Put into the tree and not the model, as the reader has to find the fault itself: material 5
  // where the geometry has two.
  root.Child(kGeometryList).Child(kGeometry, 2).Child(kExtension).children = {w::BinMeshChunk(false, {{5, {0, 1, 2}}})};
  const ModelResult result = ReadBack(w::Serialize(root));
  ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
  EXPECT_EQ(MeshNotes(std::get<Model>(result)),
            (std::vector<std::string>{
                "geometry 1 (frame \"bonnet\"): the bin mesh draws 2 triangles in other materials than the triangle "
                "list gives them",
                "geometry 2: its bin mesh does not read (mesh 0: material 5 of 2); drawn from the triangle list"}));
  EXPECT_TRUE(MeshNotes(LampModel()).empty());
}

// Damage the readers took before the drawing's fields were read: what they
// refused they refuse in the same words; what they read, they still read.
TEST(ReadModel, KeepsWhatItReadsAndRefusesWithTheDrawingFields) {
  Model noMesh = LampModel();
  // Leaves a geometry with a material and no mesh, while the atomic still points to it. Such a
  // file must read with empty lists and not be refused.
  noMesh.geometries[0] = Geometry{{{"body", ""}}};
  {
    const ModelResult result = ReadBack(w::WriteModel(noMesh));
    ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
    const Geometry& g = std::get<Model>(result).geometries[0];
    EXPECT_TRUE(g.vertices.empty() && g.drawn.empty() && g.texCoords.empty() && g.prelit.empty());
  }
  Model odd = LampModel();
  const float inf = std::numeric_limits<float>::infinity();
  // The model read back is not compared as a whole, since NaN is not equal to itself; single
  // values are checked instead.
  odd.geometries[0].vertices[1] = {inf, 0, std::numeric_limits<float>::quiet_NaN()};
  odd.geometries[0].texCoords[0][2] = {-inf, 1e30f};
  {
    const ModelResult result = ReadBack(w::WriteModel(odd));
    ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
    const Geometry& g = std::get<Model>(result).geometries[0];
    EXPECT_EQ(g.vertices[1].x, inf) << "stored values come as they are";
    EXPECT_EQ(g.texCoords[0][2].v, 1e30f);
    EXPECT_EQ(g.drawn.size(), 2u);
  }

  // The return type is spelled out because a lambda would otherwise return a copy of the string,
  // and the damage would not reach the tree.
  const auto meshOf = [](w::Chunk& root) -> std::string& {
    return root.Child(kGeometryList).Child(kGeometry).Child(kStruct).data;
  };
  // The lamp's Struct: 16 bytes of counts, 16 of colours, 64 of coordinates,
  // 16 of triangles, 24 of morph target header, 48 of positions, 48 of normals.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string expected;  // "" when it reads, without normals
  };
  // Cutting 4 of the 48 bytes of normals drops the normals and keeps the rest. Byte 2 of the flags
  // is the number of coordinate sets: nine sets for four vertices need 9 * 4 * 8 = 288 bytes, more
  // than the 200 left after the counts and colours.
  const Case cases[] = {
      {"normals cut short", [](std::string& m) { m.resize(m.size() - 4); }, ""},
      {"more texture-coordinate sets than bytes", [](std::string& m) { m[2] = 9; },
       "car.dff: offset 0x{at}: Geometry List > Geometry 0 > Struct: Struct ends before the texture coordinates"},
      {"a vertex count past the Struct", [](std::string& m) { w::SetU32(m, 8, 1000); },
       "car.dff: offset 0x{at}: Geometry List > Geometry 0 > Struct: count 1000 exceeds the chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w::Chunk root = w::ModelChunk(LampModel());
    c.damage(meshOf(root));
    const ModelResult result = ReadBack(w::Serialize(root));
    if (c.expected.empty()) {
      ASSERT_TRUE(std::holds_alternative<Model>(result)) << Message(result);
      EXPECT_TRUE(std::get<Model>(result).geometries[0].normals.empty());
      continue;
    }
    const std::string message = Message(result);
    // Compares only up to the start of the offset and, below, from the chunk path on. The "{at}"
    // in these messages is not filled in, so the offset itself stays unchecked here.
    EXPECT_EQ(message.substr(0, 17), c.expected.substr(0, 17));
    EXPECT_NE(message.find(c.expected.substr(c.expected.find("Geometry List"))), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace modelfile
