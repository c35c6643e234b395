/*
 * Checks that edits to model files and texture dictionaries change the bytes asked for and leave
 * the rest alone. Test files are built as chunk trees: helpers such as BusyCar or DamagedCar alter
 * a tree, and Bytes serialises it with unusual version stamps. The edit tests run the editor on
 * the bytes of one tree, compare the result with the bytes of a second tree changed by hand, and
 * then read it back. The refusal tests compare whole error messages. Frame and slot numbers in the
 * model cases refer to the small car built by CarModel, so a change there touches those tables.
 */
#include "modelfile/edit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"

namespace modelfile {
namespace {

namespace w = testing;
using namespace chunk;

// Frame 2 carries no name; the second geometry's list repeats materials, so
// "VehicleSpcLights" and "glass" each fill two slots from one Material.
Model CarModel() {
  // In the second geometry a slot of -1 has a Material of its own, and another value repeats that
  // Material by index. The five slots -1, -1, 0, -1, 1 thus come from three Materials: slot 2
  // repeats Material 0, slot 4 repeats Material 1, and slot 3 is the untextured Material 2. Tree
  // changes count Materials, while ModelEdits and the Model count slots.
  Model desc;
  desc.frames = {{"chassis", -1}, {"siren_l", 0}, {"", 0}, {"wheel", 0}};
  desc.geometries = {{{{"body", ""}, {"glass", ""}}, {}},
                     {{{"VehicleSpcLights", "lightmask"},
                       {"glass", ""},
                       {"VehicleSpcLights", "lightmask"},
                       {"", ""},
                       {"glass", ""}},
                      {-1, -1, 0, -1, 1}}};
  desc.atomics = {{0, 0}, {1, 1}, {2, 1}};
  return desc;
}

w::Chunk Car() { return w::ModelChunk(CarModel()); }

// Another writer's version stamp: whatever a chunk on the way to an edit
// carries must come back as it was.
constexpr std::uint32_t kOddStamp = 0x0C02FFFF;

w::Chunk Leaf(std::uint32_t type, std::string data) { return w::Chunk{type, std::move(data), {}, {}, false, false}; }

// Bytes that are no chunk, inside a chunk the reader does not walk.
w::Chunk Stray(std::string data) { return w::Chunk{0, std::move(data), {}, {}, true, false}; }

// Five loose bytes stand before the inner Struct, so anything that walked into this chunk would
// take them for the start of a header. It has to be carried through as opaque bytes.
w::Chunk Unknown() {
  w::Chunk c = Leaf(0x7A11, "stray");
  c.children.push_back(Leaf(kStruct, "looks like a container"));
  return c;
}

// Counts children of whatever type, so position 0 is in front of the Struct and position 1 right
// after it. The insertion can move the siblings in memory, which makes references to them taken
// earlier invalid.
void InsertAt(w::Chunk& parent, std::size_t position, w::Chunk child) {
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
}

w::Chunk& Marked(w::Chunk& chunk) {
  chunk.marked = true;
  return chunk;
}

bool AnyMarked(const w::Chunk& chunk) {
  if (chunk.marked) return true;
  for (const w::Chunk& child : chunk.children) {
    if (AnyMarked(child)) return true;
  }
  return false;
}

void SetStamp(std::string& bytes, std::size_t header) { w::SetU32(bytes, header + 8, kOddStamp); }

// The file: the root and the first marked chunk carry kOddStamp.
std::string Bytes(const w::Chunk& root, const std::string& trailing = {}) {
  // The mark is looked up in the tree being written, so a stamp follows its chunk even where an
  // edit has moved it. The copy kept for the fuzzers is made inside w::Serialize, before the
  // stamps and the trailing bytes are put on.
  std::string bytes = w::Serialize(root);
  SetStamp(bytes, 0);
  if (AnyMarked(root)) SetStamp(bytes, w::MarkedOffset(root));
  return bytes + trailing;
}

w::Chunk& FrameList(w::Chunk& root) { return root.Child(kFrameList); }
// The n-th Extension in the Frame List belongs to frame n. Child counts within one type, so
// unknown chunks in between do not shift the number.
w::Chunk& FrameExtension(w::Chunk& root, std::size_t frame) { return FrameList(root).Child(kExtension, frame); }
w::Chunk& MaterialList(w::Chunk& root, std::size_t geometry) {
  return root.Child(kGeometryList).Child(kGeometry, geometry).Child(kMaterialList);
}
// `material` counts Material chunks, not slots: in geometry 1 the glass of slots 1 and 4 is
// Material 1.
w::Chunk& Texture(w::Chunk& root, std::size_t geometry, std::size_t material) {
  return MaterialList(root, geometry).Child(kMaterial, material).Child(kTexture);
}
w::Chunk& TextureName(w::Chunk& root, std::size_t geometry, std::size_t material) {
  return Texture(root, geometry, material).Child(kString, 0);
}

// How the files write a String: NUL-terminated, padded to four bytes.
std::string Padded(std::string text) {
  // At least one NUL is always added: lamp, 4 bytes, becomes 8, glass also 8, and 31 bytes become
  // 32.
  text.resize((text.size() / 4 + 1) * 4, '\0');
  return text;
}

// The car with something the editor does not know wherever it walks: unknown
// chunks, bytes that are no chunk in a geometry's Extension, a Frame List
// that stops before the last frame's Extension.
w::Chunk BusyCar() {
  w::Chunk root = Car();
  InsertAt(root, 1, Unknown());
  // Drops the Extension of frame 3, so wheel loses its name in the file; the unknown chunk pushed
  // next becomes the end of the list.
  FrameList(root).children.pop_back();
  FrameList(root).children.push_back(Unknown());
  // Position 2 is between the Extensions of frames 0 and 1, so finding frame 1's by plain position
  // would fail.
  InsertAt(FrameList(root), 2, Unknown());
  InsertAt(FrameExtension(root, 1), 0, Unknown());
  FrameExtension(root, 2).children.push_back(Unknown());
  root.Child(kGeometryList).Child(kGeometry, 1).Child(kExtension).children.push_back(Stray("xyz"));
  InsertAt(MaterialList(root, 1), 2, Unknown());
  // Stands between the Texture's Struct and its name, so the name cannot be assumed to be the
  // second child.
  InsertAt(Texture(root, 1, 0), 1, Unknown());
  MaterialList(root, 1).Child(kMaterial, 1).Child(kExtension).children.push_back(Unknown());
  InsertAt(root.Child(kAtomic, 1), 1, Unknown());
  return root;
}

// The car with chunks whose sizes run past what holds them, where the reader
// reads past the damage: an Atomic's Extension, another plugin's chunk in the
// clump's Extension and one in a Material's after its Texture.
w::Chunk DamagedCar() {
  w::Chunk root = Car();
  root.Child(kAtomic, 2).Child(kExtension).size = 8;
  w::Chunk plugin = Leaf(0x0253F2F8, "abcd");
  // The body is 4 bytes and the chunk comes last in the Extension, so a size of 40 runs 36 bytes
  // past it, and the 100 below runs 96 past.
  plugin.size = 40;
  root.Child(kExtension).children.push_back(plugin);
  // push_back stored a copy, so the chunk already in the clump's Extension keeps its size of 40.
  plugin.size = 100;
  MaterialList(root, 1).Child(kMaterial, 0).Child(kExtension).children.push_back(plugin);
  return root;
}

const std::string kPadding(4, '\0');  // bytes after the root, as some files end

// "" when the two files are the same, else where they first part.
std::string Difference(const std::string& actual, const std::string& expected) {
  // When one file is a prefix of the other, the offset given is the length of the shorter one. An
  // empty string means success, so a failed EXPECT_EQ prints this line and not two binary files.
  if (actual == expected) return "";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return "first difference at offset " + std::to_string(at) + " (" + std::to_string(actual.size()) + " bytes, " +
         std::to_string(expected.size()) + " expected)";
}

std::string Message(const EditResult& result) {
  const auto* error = std::get_if<ReadError>(&result);
  return error ? error->message : "(edited without error)";
}

// ASSERT macros need a void function, so a failure is recorded with ADD_FAILURE and an empty Model
// returned; the calling test goes on and is still marked failed.
Model Read(const std::string& bytes) {
  const ModelResult result = ReadModel(bytes, "car.dff");
  if (const auto* error = std::get_if<ReadError>(&result)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  return std::get<Model>(result);
}

std::vector<std::string> ReadNames(const std::string& bytes) {
  const DictionaryResult result = ReadDictionary(bytes, "car.txd");
  if (const auto* error = std::get_if<ReadError>(&result)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  return std::get<Dictionary>(result).textures;
}

// A texture as a caller adds it: a whole Texture Native chunk.
std::string Native(const std::string& name, std::uint32_t platform = 0) {
  // Copied by value, because Child refers into a temporary dictionary that is gone after this
  // statement. The platform is the first field of the native's Struct, hence offset 0.
  w::Chunk native = w::DictionaryChunk({name}).Child(kTextureNative);
  w::SetU32(native.Child(kStruct).data, 0, platform);
  return w::Serialize(native);
}

// From here on Dictionary names this function and hides the type that ReadNames takes out of the
// result, so ReadNames has to stay above it. The platform is written into all the textures, which
// would otherwise carry the value the writer gives them.
w::Chunk Dictionary(const std::vector<std::string>& names, std::uint32_t platform = 0) {
  w::Chunk root = w::DictionaryChunk(names);
  for (w::Chunk& child : root.children) {
    if (child.type == kTextureNative) w::SetU32(child.Child(kStruct).data, 0, platform);
  }
  return root;
}

// A dictionary with unknown chunks after its textures and inside one.
w::Chunk BusyDictionary() {
  w::Chunk root = Dictionary({"Body", "glass"}, 9);
  // The Struct and two textures come first, so position 3 is right behind the last texture; added
  // textures must go in front of this chunk.
  InsertAt(root, 3, Unknown());
  InsertAt(root.Child(kTextureNative, 0), 1, Unknown());
  return root;
}

TEST(EditModel, EditingNothingGivesTheSameBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    // The braces fill frame renames, then swaps of one texture name for another, then textures for
    // single slots given as geometry, slot and name; parts left out are empty.
    ModelEdits edits;
  };
  Model placed = CarModel();
  placed.geometries[0].vertices = {{-1, -2, 0}, {1, -2, 0}, {1, 2, 0}};
  placed.geometries[0].triangles = {{0, 1, 2}};
  const Case cases[] = {
      {"the car", Bytes(Car()), {}},
      {"a car with a mesh", Bytes(w::ModelChunk(placed)), {}},
      {"unknown chunks, stray bytes, a short Frame List and padding", Bytes(BusyCar(), kPadding), {}},
      {"a rename to the name the frame has", Bytes(BusyCar(), kPadding), {{{1, "siren_l"}}, {}}},
      {"a swap to the name the material has", Bytes(BusyCar(), kPadding), {{}, {{"glass", "glass"}}}},
      {"chunks that run past what holds them", Bytes(DamagedCar()), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EditResult result = EditModel(c.bytes, "car.dff", c.edits);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << Message(result);
    EXPECT_EQ(Difference(std::get<std::string>(result), c.bytes), "");
  }
}

// Each case makes the same change to the writer's own chunk tree, which then
// gives the expected file whole: the edited chunks, the sizes above them, and
// every other byte as it was. Editing nothing gives each file back unchanged.
TEST(EditModel, ChangesOnlyWhatItIsAsked) {
  struct Case {
    const char* what;
    std::function<w::Chunk()> original;
    std::string trailing;
    ModelEdits edits;
    // Works on the chunk tree, where a repeated Material occurs once, while `read` works on the
    // Model, where it fills several slots. One String changed here can therefore need two
    // assignments there.
    std::function<void(w::Chunk&)> change;
    std::function<void(Model&)> read;
  };
  // 23 and 31 bytes are the longest names accepted; RefusesWhatItCannotDoAndSaysWhy tries 24 and
  // 32. The cases that use them capture by reference, so both strings must outlive the loop below.
  const std::string longest(23, 'n');
  const std::string longestTexture(31, 't');
  const Case cases[] = {
      {"a named frame renamed",
       [] {
         w::Chunk root = Car();
         Marked(FrameExtension(root, 1));
         return root;
       },
       "",
       {{{1, "siren1_l"}}, {}},
       [](w::Chunk& r) { FrameExtension(r, 1).Child(kNodeName).data = "siren1_l"; },
       [](Model& m) { m.frames[1].name = "siren1_l"; }},
      {"a frame renamed and a texture swapped in a car the reader reads past damage in",
       [] { return DamagedCar(); },
       "",
       {{{1, "siren1_l"}}, {{"VehicleSpcLights", "lamp"}}},
       [](w::Chunk& r) {
         // A Node Name is its bare bytes, neither terminated nor padded, so this rename adds one
         // byte. The texture name is a padded String and shrinks from 20 bytes to 8.
         FrameExtension(r, 1).Child(kNodeName).data = "siren1_l";
         TextureName(r, 1, 0).data = Padded("lamp");
       },
       [](Model& m) {
         m.frames[1].name = "siren1_l";
         for (const std::size_t slot : {0, 2}) m.geometries[1].materials[slot].texture = "lamp";
       }},
      {"a name of the most bytes a node name holds",
       [] { return Car(); },
       "",
       {{{0, longest}}, {}},
       [&](w::Chunk& r) { FrameExtension(r, 0).Child(kNodeName).data = longest; },
       [&](Model& m) { m.frames[0].name = longest; }},
      {"a frame without a name given one after what its Extension holds",
       [] {
         w::Chunk root = BusyCar();
         Marked(FrameList(root));
         return root;
       },
       kPadding,
       {{{2, "strobelight_r"}}, {}},
       [](w::Chunk& r) { FrameExtension(r, 2).children.push_back(Leaf(kNodeName, "strobelight_r")); },
       [](Model& m) { m.frames[2].name = "strobelight_r"; }},
      {"the frames past the last Extension given Extensions of their own",
       [] {
         w::Chunk root = Car();
         w::Chunk& list = FrameList(root);
         list.children.resize(3);  // the Struct and the Extensions of frames 0 and 1
         list.children.push_back(Unknown());
         return root;
       },
       kPadding,
       {{{3, "siren_r"}}, {}},
       [](w::Chunk& r) {
         // Extensions are matched to frames by order, so naming frame 3 needs an empty one for
         // frame 2 first; without it siren_r would land on frame 2. Inserting at 3 and then at 4
         // puts both in that order, ahead of the unknown chunk.
         w::Chunk named = Leaf(kExtension, "");
         named.children.push_back(Leaf(kNodeName, "siren_r"));
         InsertAt(FrameList(r), 3, Leaf(kExtension, ""));  // frame 2's, left without a name
         InsertAt(FrameList(r), 4, named);
       },
       [](Model& m) { m.frames[3].name = "siren_r"; }},
      {"every material with the texture, repeats and other geometries too",
       [] {
         w::Chunk root = BusyCar();
         Marked(Texture(root, 1, 1));
         return root;
       },
       kPadding,
       {{}, {{"glass", "vehiclespclights"}}},
       [](w::Chunk& r) {
         TextureName(r, 0, 1).data = Padded("vehiclespclights");
         TextureName(r, 1, 1).data = Padded("vehiclespclights");
       },
       [](Model& m) {
         m.geometries[0].materials[1].texture = "vehiclespclights";
         m.geometries[1].materials[1].texture = m.geometries[1].materials[4].texture = "vehiclespclights";
       }},
      {"a material flagged untextured keeps the Texture it still holds",
       [] {
         w::Chunk root = Car();
         // Clears the field at byte 12 of the Material's Struct, which marks it textured. The
         // reader then takes this slot as untextured, so the swap of glass skips it, though its
         // Texture chunk still says glass.
         w::SetU32(MaterialList(root, 0).Child(kMaterial, 1).Child(kStruct).data, 12, 0);
         return root;
       },
       "",
       {{}, {{"glass", "vehiclespclights"}}},
       [](w::Chunk& r) { TextureName(r, 1, 1).data = Padded("vehiclespclights"); },
       [](Model& m) {
         m.geometries[1].materials[1].texture = m.geometries[1].materials[4].texture = "vehiclespclights";
       }},
      {"letter case, the String's size unchanged",
       [] { return Car(); },
       "",
       {{}, {{"VehicleSpcLights", "vehiclespclights"}}},
       [](w::Chunk& r) { TextureName(r, 1, 0).data = Padded("vehiclespclights"); },
       [](Model& m) {
         m.geometries[1].materials[0].texture = m.geometries[1].materials[2].texture = "vehiclespclights";
       }},
      {"a texture name of the most bytes it may have",
       [] { return Car(); },
       "",
       {{}, {{"body", longestTexture}}},
       [&](w::Chunk& r) { TextureName(r, 0, 0).data = Padded(longestTexture); },
       [&](Model& m) { m.geometries[0].materials[0].texture = longestTexture; }},
      {"swaps each matched against the names before the edit",
       [] { return Car(); },
       "",
       {{}, {{"glass", "body"}, {"body", "glass"}}},
       [](w::Chunk& r) {
         // Applied one after the other, the swaps would turn glass into body and then all of them
         // into glass. Matching against the original names exchanges the two instead.
         TextureName(r, 0, 0).data = Padded("glass");
         TextureName(r, 0, 1).data = Padded("body");
         TextureName(r, 1, 1).data = Padded("body");
       },
       [](Model& m) {
         m.geometries[0].materials[0].texture = "glass";
         m.geometries[0].materials[1].texture = "body";
         m.geometries[1].materials[1].texture = m.geometries[1].materials[4].texture = "body";
       }},
      {"one material given a texture, its namesakes elsewhere left",
       [] {
         w::Chunk root = BusyCar();
         Marked(Texture(root, 0, 1));
         return root;
       },
       kPadding,
       {{}, {}, {{0, 1, "vehiclespclights"}}},
       [](w::Chunk& r) { TextureName(r, 0, 1).data = Padded("vehiclespclights"); },
       [](Model& m) { m.geometries[0].materials[1].texture = "vehiclespclights"; }},
      {"a repeating slot edits the Material it repeats, so its other slots too",
       [] { return Car(); },
       "",
       {{}, {}, {{1, 4, "vehiclespclights_on"}, {1, 1, "vehiclespclights_on"}}},
       [](w::Chunk& r) { TextureName(r, 1, 1).data = Padded("vehiclespclights_on"); },
       [](Model& m) {
         // Slots 4 and 1 name the same Material, and both ask for the same texture, so this is no
         // conflict; asking for different ones is refused.
         m.geometries[1].materials[1].texture = m.geometries[1].materials[4].texture = "vehiclespclights_on";
       }},
      {"a material's texture beside a swap of another name",
       [] { return BusyCar(); },
       kPadding,
       {{}, {{"glass", "body"}}, {{1, 2, "vehiclepoldecals128"}}},
       [](w::Chunk& r) {
         // The swap covers Material 1 in both geometries. Slot 2 repeats Material 0, so the
         // single-slot edit lands on that Material's String and shows in slots 0 and 2.
         TextureName(r, 0, 1).data = Padded("body");
         TextureName(r, 1, 1).data = Padded("body");
         TextureName(r, 1, 0).data = Padded("vehiclepoldecals128");
       },
       [](Model& m) {
         m.geometries[0].materials[1].texture = "body";
         m.geometries[1].materials[1].texture = m.geometries[1].materials[4].texture = "body";
         m.geometries[1].materials[0].texture = m.geometries[1].materials[2].texture = "vehiclepoldecals128";
       }},
      {"renames and a swap at once, in any order",
       [] {
         w::Chunk root = BusyCar();
         Marked(root.Child(kGeometryList));
         return root;
       },
       kPadding,
       {{{2, "siren_c"}, {0, "siren_r"}}, {{"VehicleSpcLights", "vehiclespclights_on"}}},
       [](w::Chunk& r) {
         // The edits list frame 2 before frame 0, yet the result has to be the same as in file
         // order. Frame 2 has no Node Name, so one is appended behind the unknown chunk in its
         // Extension.
         FrameExtension(r, 0).Child(kNodeName).data = "siren_r";
         FrameExtension(r, 2).children.push_back(Leaf(kNodeName, "siren_c"));
         TextureName(r, 1, 0).data = Padded("vehiclespclights_on");
       },
       [](Model& m) {
         m.frames[0].name = "siren_r";
         m.frames[2].name = "siren_c";
         m.geometries[1].materials[0].texture = m.geometries[1].materials[2].texture = "vehiclespclights_on";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const w::Chunk original = c.original();
    // The copy carries the mark too, so both files get the odd stamp on the same chunk.
    w::Chunk changed = original;
    c.change(changed);
    const std::string bytes = Bytes(original, c.trailing);
    const EditResult nothing = EditModel(bytes, "car.dff", {});
    ASSERT_TRUE(std::holds_alternative<std::string>(nothing)) << Message(nothing);
    EXPECT_EQ(Difference(std::get<std::string>(nothing), bytes), "");
    const EditResult result = EditModel(bytes, "car.dff", c.edits);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << Message(result);
    const std::string& edited = std::get<std::string>(result);
    EXPECT_EQ(Difference(edited, Bytes(changed, c.trailing)), "");
    // Starts from what the reader makes of the unedited file, so a case states just the
    // differences, and fields it does not touch are compared as well.
    Model expected = Read(bytes);
    c.read(expected);
    EXPECT_EQ(Read(edited), expected);
  }
}

// The damage the reader reads past stays in an edited file as it was.
TEST(EditModel, KeepsTheDamageTheReaderReadsPast) {
  const std::string bytes = Bytes(DamagedCar());
  // Guards the indexing below; the three are the plugin in the Material's Extension, the Atomic's
  // Extension and the plugin in the clump's Extension.
  ASSERT_EQ(Read(bytes).damage.size(), 3u);
  const EditResult result = EditModel(bytes, "car.dff", {{{1, "siren1_l"}}, {}});
  ASSERT_TRUE(std::holds_alternative<std::string>(result)) << Message(result);
  const Model edited = Read(std::get<std::string>(result));
  ASSERT_EQ(edited.damage.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The Frame List with the renamed frame stands before all three, so they move by the one byte
    // that siren1_l has over siren_l, and the amount each runs past stays the same.
    EXPECT_EQ(edited.damage[i].at, Read(bytes).damage[i].at + 1) << "one byte further, after the longer name";
    EXPECT_EQ(edited.damage[i].bytes, Read(bytes).damage[i].bytes);
  }
}

TEST(EditModel, RefusesWhatItCannotDoAndSaysWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    ModelEdits edits;
    std::string expected;
  };
  const std::string car = Bytes(BusyCar(), kPadding);
  // Cut to 100 bytes, the root's size runs past the end of the file. The expected text is taken
  // from ReadModel, so the editor has to pass the reader's error on unchanged.
  std::string cut = car.substr(0, 100);
  std::string full = Bytes(Car());
  // Zeros after the root are ignored by the reader, so the file still reads. Giving frame 2 a name
  // adds a 12-byte header and 7 bytes, 19 in all, which crosses the limit; the message rounds that
  // up to 65 MB.
  full.resize(std::size_t{64} << 20, '\0');  // as large as the reader takes
  // Frames, geometries and slots count from 0, so frame 4 of 4, geometry 2 of 2 and material 5 of
  // 5 are the first that do not exist. Slot 3 of geometry 1 is the untextured one, and slots 0 and
  // 2 share a Material.
  const Case cases[] = {
      {"a damaged file", cut, {{{1, "siren1_l"}}, {}}, std::get<ReadError>(ReadModel(cut, "car.dff")).message},
      {"a dictionary", Bytes(Dictionary({"body"})), {}, "car.dff: this is a texture dictionary, not a model file"},
      {"a frame that is not there",
       car,
       {{{4, "siren_l"}}, {}},
       "car.dff: frame 4: no such frame (4 frames); not edited"},
      {"a node name too long",
       car,
       {{{1, std::string(24, 'n')}}, {}},
       "car.dff: frame 1: \"nnnnnnnnnnnnnnnnnnnnnnnn\" is 24 bytes, longer than the 23 a node name can hold; not "
       "edited"},
      {"an empty node name", car, {{{1, ""}}, {}}, "car.dff: frame 1: a node name cannot be empty; not edited"},
      {"a node name with a NUL",
       car,
       {{{1, std::string("siren\0l", 7)}}, {}},
       "car.dff: frame 1: a node name cannot hold a NUL byte; not edited"},
      {"a frame renamed twice",
       car,
       {{{1, "siren_l"}, {1, "siren_r"}}, {}},
       "car.dff: frame 1: renamed twice; not edited"},
      {"a texture no material uses",
       car,
       {{}, {{"vehiclespclights", "body"}}},
       "car.dff: texture \"vehiclespclights\": no material uses it; not edited"},
      {"a texture name too long",
       car,
       {{}, {{"glass", std::string(32, 't')}}},
       "car.dff: texture \"glass\": \"tttttttttttttttttttttttttttttttt\" is 32 bytes, longer than the 31 a texture "
       "name can hold; not edited"},
      {"a swap from no name",
       car,
       {{}, {{"", "body"}}},
       "car.dff: texture \"\": a swap needs the name it replaces; not edited"},
      {"a texture swapped twice",
       car,
       {{}, {{"glass", "body"}, {"glass", "vehiclespclights"}}},
       "car.dff: texture \"glass\": swapped twice; not edited"},
      {"a geometry that is not there",
       car,
       {{}, {}, {{2, 0, "body"}}},
       "car.dff: geometry 2: no such geometry (2 geometries); not edited"},
      {"a material that is not there",
       car,
       {{}, {}, {{1, 5, "body"}}},
       "car.dff: geometry 1: material 5: no such material (5 materials); not edited"},
      {"an untextured material",
       car,
       {{}, {}, {{1, 3, "body"}}},
       "car.dff: geometry 1: material 3: untextured, so it has no texture name to change; not edited"},
      {"a material's texture name too long",
       car,
       {{}, {}, {{0, 0, std::string(32, 't')}}},
       "car.dff: geometry 0: material 0: \"tttttttttttttttttttttttttttttttt\" is 32 bytes, longer than the 31 a "
       "texture name can hold; not edited"},
      {"one Material given two textures through a repeat",
       car,
       {{}, {}, {{1, 0, "body"}, {1, 2, "glass"}}},
       "car.dff: geometry 1: material 2: given two textures; not edited"},
      {"a material a swap changes otherwise",
       car,
       {{}, {{"glass", "body"}}, {{1, 4, "vehiclespclights"}}},
       "car.dff: geometry 1: material 4: the swap of texture \"glass\" changes it too; not edited"},
      {"a file the edit would make too large",
       full,
       {{{2, "siren_c"}}, {}},
       "car.dff: the edit would make the file 65 MB, more than a model file can be (64 MB at most); not edited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Message(EditModel(c.bytes, "car.dff", c.edits)), c.expected);
  }
}

TEST(EditDictionary, EditingNothingGivesTheSameBytes) {
  const std::string files[] = {Bytes(Dictionary({"body", "vehiclespclights"})), Bytes(Dictionary({})),
                               Bytes(BusyDictionary(), kPadding)};
  for (const std::string& bytes : files) {
    const EditResult result = EditDictionary(bytes, "car.txd", {});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << Message(result);
    EXPECT_EQ(Difference(std::get<std::string>(result), bytes), "");
  }
}

TEST(EditDictionary, RenamesAndAddsTexturesKeepingTheRest) {
  struct Case {
    const char* what;
    std::function<w::Chunk()> original;
    DictionaryEdits edits;
    std::function<void(w::Chunk&)> change;
    std::vector<std::string> read;
  };
  const Case cases[] = {
      {"textures added after the last, before what follows it",
       [] {
         w::Chunk root = BusyDictionary();
         Marked(root.Child(kStruct));
         return root;
       },
       {{}, {Native("vehiclespclights", 9), Native("vehiclespclights_on", 9)}},
       [](w::Chunk& r) {
         // Two textures were there and two are added. Positions 3 and 4 are behind the last
         // texture and in front of the unknown chunk.
         w::SetU32(r.Child(kStruct).data, 0, 4);
         InsertAt(r, 3, w::DictionaryChunk({"vehiclespclights"}).Child(kTextureNative));
         InsertAt(r, 4, w::DictionaryChunk({"vehiclespclights_on"}).Child(kTextureNative));
         w::SetU32(r.Child(kTextureNative, 2).Child(kStruct).data, 0, 9);
         w::SetU32(r.Child(kTextureNative, 3).Child(kStruct).data, 0, 9);
       },
       {"Body", "glass", "vehiclespclights", "vehiclespclights_on"}},
      {"letter case fixed in the name field",
       [] {
         w::Chunk root = BusyDictionary();
         // The edit rewrites four bytes at offset 8 of this texture's Struct, where the name
         // starts, so no size changes.
         Marked(root.Child(kTextureNative, 0));
         return root;
       },
       {{{"Body", "body"}}, {}},
       [](w::Chunk& r) { r.Child(kTextureNative, 0).Child(kStruct).data.replace(8, 4, "body"); },
       {"body", "glass"}},
      {"a texture added to an empty dictionary",
       [] { return Dictionary({}); },
       {{}, {Native("vehiclespclights", 9)}},
       [](w::Chunk& r) {
         w::SetU32(r.Child(kStruct).data, 0, 1);
         InsertAt(r, 1, w::DictionaryChunk({"vehiclespclights"}).Child(kTextureNative));
         w::SetU32(r.Child(kTextureNative).Child(kStruct).data, 0, 9);
       },
       {"vehiclespclights"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const w::Chunk original = c.original();
    w::Chunk changed = original;
    c.change(changed);
    const std::string bytes = Bytes(original, kPadding);
    const EditResult nothing = EditDictionary(bytes, "car.txd", {});
    ASSERT_TRUE(std::holds_alternative<std::string>(nothing)) << Message(nothing);
    EXPECT_EQ(Difference(std::get<std::string>(nothing), bytes), "");
    const EditResult result = EditDictionary(bytes, "car.txd", c.edits);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << Message(result);
    const std::string& edited = std::get<std::string>(result);
    EXPECT_EQ(Difference(edited, Bytes(changed, kPadding)), "");
    EXPECT_EQ(ReadNames(edited), c.read);
  }
}

TEST(EditDictionary, RefusesWhatItCannotDoAndSaysWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    DictionaryEdits edits;
    std::string expected;
  };
  const std::string pc = Bytes(Dictionary({"Body", "glass"}, 9));
  std::string cut = pc.substr(0, 60);
  std::string wrongSize = Native("vehiclespclights", 9);
  w::SetU32(wrongSize, 4, 200);
  w::Chunk noStruct = w::DictionaryChunk({"x"}).Child(kTextureNative);
  noStruct.children.erase(noStruct.children.begin());
  // The last case adds 65536 natives all called x and still expects the message on the count, so
  // the count has to be checked before duplicate names.
  const Case cases[] = {
      {"a damaged file", cut, {{{"Body", "body"}}, {}}, std::get<ReadError>(ReadDictionary(cut, "car.txd")).message},
      {"a texture that is not there",
       pc,
       {{{"body", "glass2"}}, {}},
       "car.txd: texture \"body\": not in the dictionary; not edited"},
      {"a name too long",
       pc,
       {{{"glass", std::string(32, 'g')}}, {}},
       "car.txd: texture \"glass\": \"gggggggggggggggggggggggggggggggg\" is 32 bytes, longer than the 31 a texture "
       "name can hold; not edited"},
      {"a rename onto another texture's name",
       pc,
       {{{"Body", "glass"}}, {}},
       "car.txd: texture \"Body\": renaming it \"glass\" would leave two textures of that name; not edited"},
      {"a texture renamed twice",
       pc,
       {{{"Body", "body"}, {"Body", "BODY"}}, {}},
       "car.txd: texture \"Body\": renamed twice; not edited"},
      {"a chunk that is no Texture Native",
       pc,
       {{}, {Native("x", 9).replace(0, 1, "\x06")}},
       "car.txd: added texture 0: Texture, not a Texture Native; not edited"},
      {"a native whose size is not its length",
       pc,
       {{}, {wrongSize}},
       "car.txd: added texture 0: its header gives 200 body bytes, but 96 follow; not edited"},
      {"a native without its Struct",
       pc,
       {{}, {w::Serialize(noStruct)}},
       "car.txd: added texture 0: no Struct with its platform, flags and name first; not edited"},
      {"a native for another platform",
       pc,
       {{}, {Native("vehiclespclights", 8)}},
       "car.txd: added texture 0: \"vehiclespclights\" is for platform 0x8, the dictionary's textures for 0x9; not "
       "edited"},
      {"a native already in the dictionary",
       pc,
       {{}, {Native("vehiclespclights", 9), Native("glass", 9)}},
       "car.txd: added texture 1: \"glass\" would be in the dictionary twice; not edited"},
      {"more textures than the count holds",
       Bytes(Dictionary({})),
       {{}, std::vector<std::string>(65536, Native("x", 9))},
       "car.txd: 65536 textures, more than the 65535 a dictionary can count; not edited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Message(EditDictionary(c.bytes, "car.txd", c.edits)), c.expected);
  }
}

TEST(DictionaryPlatform, ReportsTheFirstTexturesPlatformAndTheStamp) {
  const DictionaryFormatResult pc = DictionaryPlatform(Bytes(Dictionary({"body", "glass"}, 9)), "car.txd");
  // The streamed text is evaluated just when the assertion fails, so std::get<ReadError> does not
  // run on a good result, where it would throw.
  ASSERT_TRUE(std::holds_alternative<DictionaryFormat>(pc)) << std::get<ReadError>(pc).message;
  // Bytes puts the odd stamp on the root at offset 0 and nothing is marked here, so the stamp
  // reported has to be the root's.
  EXPECT_EQ(std::get<DictionaryFormat>(pc).stamp, kOddStamp);
  EXPECT_EQ(std::get<DictionaryFormat>(pc).platform, std::optional<std::uint32_t>(9));

  const DictionaryFormatResult empty = DictionaryPlatform(Bytes(Dictionary({})), "car.txd");
  ASSERT_TRUE(std::holds_alternative<DictionaryFormat>(empty)) << std::get<ReadError>(empty).message;
  EXPECT_EQ(std::get<DictionaryFormat>(empty).platform, std::nullopt);

  const DictionaryFormatResult model = DictionaryPlatform(Bytes(Car()), "car.txd");
  ASSERT_TRUE(std::holds_alternative<ReadError>(model));
  EXPECT_EQ(std::get<ReadError>(model).message, "car.txd: this is a model file, not a texture dictionary");
}

}  // namespace
}  // namespace modelfile
