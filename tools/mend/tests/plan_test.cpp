// The mend's plan without the plugin: a texture pick reaches the materials it
// is for and no others, made textures are sized as their flags say, and a fix
// whose edit cannot be made is not called made.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mend/mend.hpp"
#include "mend/words.hpp"
#include "modelfile/edit.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"

namespace {

namespace w = modelfile::testing;
namespace raster = modelfile::raster;

constexpr const char* kLight = "vehiclespclights";

// One frame with an object of its own. `textures` gives the object's materials in slot order,
// repeats allowed, and `x` is the offset from the centre line, negative on the left.
struct Part {
  std::string frame;
  float x = 0;
  std::vector<std::string> textures;
};

// A body frame, then one frame per part with an object whose materials show
// the part's textures.
std::string Model(const std::vector<Part>& parts) {
  // The chassis is index 0 in all three lists and part i (from 0) is i + 1, because one frame, one
  // geometry and one atomic are pushed for each. The test that picks a frame by number relies on
  // this.
  modelfile::Model desc;
  desc.frames.push_back({"chassis", -1, {0, 0, 0}});
  desc.geometries.push_back({{{"body", ""}}, {}});
  desc.atomics.push_back({0, 0});
  for (const Part& part : parts) {
    desc.frames.push_back({part.frame, 0, {part.x, 0, 1}});
    modelfile::Geometry geometry;
    for (const std::string& texture : part.textures) geometry.materials.push_back({texture, ""});
    desc.geometries.push_back(geometry);
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size() - 1),
                            static_cast<std::uint32_t>(desc.geometries.size() - 1)});
  }
  return w::WriteModel(desc);
}

// Each frame's objects' textures, by the frame's name.
std::map<std::string, std::vector<std::string>> TexturesByFrame(const std::string& bytes) {
  // Walks the atomics, so a frame without an object has no entry, and frames that share a name
  // share one. Within an entry the order is by atomic first, then by material slot.
  const modelfile::ModelResult read = modelfile::ReadModel(bytes, "car.dff");
  const auto& model = std::get<modelfile::Model>(read);
  std::map<std::string, std::vector<std::string>> textures;
  for (const auto& atomic : model.atomics) {
    for (const auto& material : model.geometries[atomic.geometry].materials) {
      textures[model.frames[atomic.frame].name].push_back(material.texture);
    }
  }
  return textures;
}

// A PC dictionary of the given Texture Native Struct bodies.
std::string DictionaryOf(const std::vector<std::string>& bodies) {
  w::Chunk dictionary = w::DictionaryChunk({});
  // Only the count's low byte is set, which is enough up to 255 textures.
  dictionary.children.front().data[0] = static_cast<char>(bodies.size());  // the texture count
  for (const std::string& body : bodies) {
    w::Chunk native;
    // `body` has been made into a whole chunk by the next line, so it is written without another
    // header.
    native.headerless = true;
    native.data = std::get<std::string>(modelfile::NativeTextureChunk(body, 0x1803FFFF));
    // Inserted before the last child, which stays last, so the textures keep the order of
    // `bodies`.
    dictionary.children.insert(dictionary.children.end() - 1, native);
  }
  return w::Serialize(dictionary);
}

// A square texture with all bytes, colour and alpha alike, at 0x40. The size is computed in
// std::size_t from the first factor on, and std::get throws if the writer returns an error.
std::string Texture(std::uint32_t platform, const char* name, std::uint32_t side, std::uint32_t levels) {
  const modelfile::Image image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0x40)};
  return std::get<std::string>(modelfile::WriteNativeTexture(platform, name, "", 2, 0x11, image, levels));
}

// Gives words only for the fixes carried out; one that waits for a choice or could not be made is
// passed over.
std::vector<std::string> Made(const mend::Mended& mended) {
  std::vector<std::string> made;
  for (const mend::Fix& fix : mended.fixes) {
    if (fix.made) made.push_back(mend::Words(fix));
  }
  return made;
}

std::vector<std::string> Words(const mend::Mended& mended) {
  std::vector<std::string> words;
  for (const auto& change : mended.lightMaterials) words.push_back(mend::Words(change));
  return words;
}

// A police car: both siren nodes carry a decal beside their light material,
// the strobes only the decal, and a lamp of the maker's own the decal too.
const std::vector<Part> kPoliceCar = {
    {"siren_l", -0.5f, {kLight, "decal", "decal"}},
    {"siren_r", 0.5f, {kLight, "decal"}},
    {"strobelight_l", -0.7f, {"decal"}},
    {"strobelight_r", 0.7f, {"decal", "body"}},
    {"lamp_c", -0.9f, {"decal"}},
};

TEST(MendCar, ATexturePickForANodeRetexturesOnlyThatNodesObjects) {
  const std::string model = Model(kPoliceCar);
  const std::string dictionary = w::Serialize(w::PcDictionaryChunk({kLight, "vehiclespclights_on", "decal"}));
  using Textures = std::map<std::string, std::vector<std::string>>;
  // Both cases replace the decal on the same car; what differs is whether the picks name a node.
  // `textures` holds the whole car, so a change on a frame that was not picked shows up too.
  const struct {
    const char* what;
    std::vector<mend::TexturePick> picks;
    std::vector<std::string> made;
    Textures textures;
    std::vector<std::string> lightMaterials;
  } cases[] = {
      {"the strobes' decal, for the strobes",
       {{"decal", kLight, "strobelight_l"}, {"decal", kLight, "strobelight_r"}},
       {"materials of the objects of \"strobelight_l\" that use \"decal\" get \"vehiclespclights\"",
        "materials of the objects of \"strobelight_r\" that use \"decal\" get \"vehiclespclights\""},
       {{"chassis", {"body"}},
        {"siren_l", {kLight, "decal", "decal"}},
        {"siren_r", {kLight, "decal"}},
        {"strobelight_l", {kLight}},
        {"strobelight_r", {kLight, "body"}},
        {"lamp_c", {"decal"}}},
       {"strobelight_l: 0 light materials before, 1 after", "strobelight_r: 0 light materials before, 1 after"}},
      {"the decal everywhere, as asked by name",
       {{"decal", kLight}},
       {"materials that use \"decal\" get \"vehiclespclights\""},
       {{"chassis", {"body"}},
        {"siren_l", {kLight, kLight, kLight}},
        {"siren_r", {kLight, kLight}},
        {"strobelight_l", {kLight}},
        {"strobelight_r", {kLight, "body"}},
        {"lamp_c", {kLight}}},
       {"siren_l: 1 light material before, 3 after", "siren_r: 1 light material before, 2 after",
        "strobelight_l: 0 light materials before, 1 after", "strobelight_r: 0 light materials before, 1 after"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mend::Choices choices;
    choices.materialTextures = c.picks;
    const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", choices);
    ASSERT_EQ(mended.errors, std::vector<std::string>{});
    EXPECT_EQ(Made(mended), c.made);
    // Here each pick's fix stands at the pick's own index, and a pick without a node leaves the
    // fix's `node` empty.
    for (std::size_t i = 0; i < c.picks.size(); ++i) EXPECT_EQ(mended.fixes[i].node, c.picks[i].node);
    EXPECT_EQ(TexturesByFrame(mended.model), c.textures);
    // siren_l has one light material and two decals, so the pick by texture alone takes it from 1
    // to 3. With the picks for the strobes its count does not move, and it has no line.
    EXPECT_EQ(Words(mended), c.lightMaterials);
    EXPECT_TRUE(mended.Offered());
    // Both light textures are there already, so the dictionary has nothing to gain.
    EXPECT_EQ(mended.dictionary, dictionary);
  }
}

TEST(MendCar, RefusesATexturePickForANodeThatCannotBeMade) {
  const std::string model = Model(kPoliceCar);
  const std::string dictionary = w::Serialize(w::PcDictionaryChunk({kLight, "vehiclespclights_on"}));
  // Four refusals: a name outside the light nodes, a light node this car has no frame for, a
  // texture that is in the car but not on that node, and a target other than the light texture.
  const struct {
    mend::TexturePick pick;
    std::string error;
  } cases[] = {
      {{"decal", kLight, "siren_x"}, "\"siren_x\" is not a light node's name"},
      {{"decal", kLight, "siren_c"}, "car.dff has no light node \"siren_c\""},
      {{"body", kLight, "strobelight_l"}, "no material of the objects of \"strobelight_l\" uses the texture \"body\""},
      {{"decal", "lamp", "strobelight_l"}, "materials are given \"vehiclespclights\", not \"lamp\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    mend::Choices choices;
    choices.materialTextures = {c.pick};
    const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", choices);
    EXPECT_EQ(mended.errors, std::vector<std::string>{c.error});
    EXPECT_EQ(mended.model, model);
    EXPECT_TRUE(Made(mended).empty());
  }
  // A node a picked frame becomes takes a pick too.
  mend::Choices choices;
  // The texture pick names siren_c, which exists only once lamp_c has been renamed, so node picks
  // have to count before texture picks are looked up.
  choices.nodes = {{"siren_c", "lamp_c"}};
  choices.materialTextures = {{"decal", kLight, "siren_c"}};
  const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", choices);
  ASSERT_EQ(mended.errors, std::vector<std::string>{});
  EXPECT_EQ(TexturesByFrame(mended.model)["siren_c"], std::vector<std::string>{kLight});
  EXPECT_EQ(TexturesByFrame(mended.model)["strobelight_l"], std::vector<std::string>{"decal"});
}

TEST(TexturePickOf, TakesANodeOnlyWhereTheTextTakesOneByName) {
  // The text splits at the first colon, and only if a light node's name stands before it and
  // something follows. "strobelight_r:a:b" gives the node strobelight_r and the texture "a:b",
  // while "door:lamp" and "siren_l:" are taken whole as texture names.
  const struct {
    const char* old;
    std::string from, node;
  } cases[] = {
      {"lamp", "lamp", ""},
      {"siren_l:lamp", "lamp", "siren_l"},
      {"strobelight_r:a:b", "a:b", "strobelight_r"},
      {"door:lamp", "door:lamp", ""},
      {"siren_l:", "siren_l:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old);
    const mend::TexturePick pick = mend::TexturePickOf(c.old, kLight);
    EXPECT_EQ(pick.from, c.from);
    EXPECT_EQ(pick.node, c.node);
    EXPECT_EQ(pick.to, kLight);
  }
}

// Reads the least significant byte first: 05 01 00 00 gives 0x105. The cast to unsigned char keeps
// a byte of 0x80 or more from being sign-extended over the higher bits. The caller has to make
// sure that four bytes are there.
std::uint32_t U32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// A made texture's Struct read as a reader that follows the raster format's
// flags reads it: the levels after the first are there only under the flag
// that says they are stored (0x8000), each half the one before, and nothing
// is left after the last. `levels`: how many the texture should store.
void ExpectSizedByItsFlags(std::string_view body, std::uint32_t side, std::uint32_t levels) {
  ASSERT_GE(body.size(), raster::kHeaderBytes);
  // Two 4-byte fields and two 32-byte names come before the format: 4 + 4 + 32 + 32 = 72.
  const std::uint32_t format = U32(body, 72);
  EXPECT_EQ(format & raster::kPixelMask, 0x0500u) << "8888";
  EXPECT_EQ(format & 0x1000, 0u) << "the automatic-mipmap flag";
  EXPECT_EQ((format & 0x8000) != 0, levels > 1) << "the flag that says levels are stored, format " << format;
  // Width and height are 16-bit fields next to each other, read here as one number: side 8 gives
  // 0x00080008.
  EXPECT_EQ(U32(body, 80), side | (side << 16));
  EXPECT_EQ(static_cast<unsigned char>(body[84]), 32) << "bits a pixel";
  EXPECT_EQ(static_cast<unsigned char>(body[85]), levels) << "the level count";
  // Without the flag a reader takes one level whatever the count says, so the walk does the same.
  const std::uint32_t read = (format & 0x8000) != 0 ? static_cast<unsigned char>(body[85]) : 1;
  std::size_t at = raster::kHeaderBytes;
  // Each level is a 4-byte length and its pixels. Side 8 with four levels has 256, 64, 16 and 4
  // bytes of pixels plus four lengths, 356 in all after the header. std::max keeps the side at 1
  // where halving would reach 0.
  for (std::uint32_t i = 0, s = side; i < read; ++i, s = std::max(1u, s / 2)) {
    ASSERT_LE(at + 4, body.size()) << "level " << i;
    EXPECT_EQ(U32(body, at), s * s * 4) << "level " << i;
    at += 4 + U32(body, at);
  }
  // A last level whose length runs past the end shows here too, as `at` then lies beyond the body.
  EXPECT_EQ(at, body.size()) << "bytes a reader that follows the flags does not read";
}

TEST(MendCar, MadeTexturesFollowTheLightTextureAndSayWhatTheyStore) {
  const std::string model = Model({{"siren_l", -0.5f, {kLight}}});
  // The lit texture follows the light texture's size and level count: 8 a side has at most four
  // levels (8, 4, 2, 1). With neither texture there, both are drawn 64 a side, which gives seven
  // levels (64 down to 1).
  const struct {
    const char* what;
    std::string dictionary;
    std::vector<std::pair<const char*, std::uint32_t>> made;  // name, levels
    std::uint32_t side;
  } cases[] = {
      {"a light texture of one level", DictionaryOf({Texture(raster::kD3D9, kLight, 8, 1)}),
       {{"vehiclespclights_on", 1}}, 8},
      {"a light texture of one level, D3D8", DictionaryOf({Texture(raster::kD3D8, kLight, 8, 1)}),
       {{"vehiclespclights_on", 1}}, 8},
      {"a light texture with all its levels", DictionaryOf({Texture(raster::kD3D9, kLight, 8, modelfile::kAllLevels)}),
       {{"vehiclespclights_on", 4}}, 8},
      {"a light texture with two levels", DictionaryOf({Texture(raster::kD3D9, kLight, 8, 2)}),
       {{"vehiclespclights_on", 2}}, 8},
      {"neither texture: both drawn with all their levels", w::Serialize(w::PcDictionaryChunk({"body"})),
       {{kLight, 7}, {"vehiclespclights_on", 7}}, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const mend::Mended mended = mend::MendCar(model, "car.dff", c.dictionary, "car.txd");
    ASSERT_EQ(mended.errors, std::vector<std::string>{});
    ASSERT_TRUE(mended.dictionaryChanged);
    for (const auto& [name, levels] : c.made) {
      SCOPED_TRACE(name);
      const auto body = modelfile::NativeTextureStruct(mended.dictionary, name);
      ASSERT_TRUE(body.has_value());
      ExpectSizedByItsFlags(*body, c.side, levels);
    }
  }
}

// A compressed 4096x4096 light texture fits a dictionary; its lit form,
// uncompressed, does not.
TEST(MendCar, AMadeTextureTooLargeToWriteIsNotMadeAndSaysWhy) {
  // Builds the texture's Struct field by field: platform, filter and addressing, two names, raster
  // format, FourCC, width and height, then bit depth, level count, type and flags, and last the
  // one level with its length.
  std::string body;
  w::PutU32(body, raster::kD3D9);
  body += std::string("\x02\x11\0\0", 4);
  std::string name = kLight;
  name.resize(raster::kNameBytes, '\0');
  body += name + std::string(raster::kNameBytes, '\0');
  w::PutU32(body, raster::kC565);
  w::PutU32(body, raster::kFourCCDXT1);
  w::PutU16(body, 4096);
  w::PutU16(body, 4096);
  body += std::string("\x10\x01\x04", 3) + static_cast<char>(raster::kFlagCompressed);
  // DXT1 stores a 4x4 block of pixels in 8 bytes, half a byte per pixel: 4096 * 4096 / 2 =
  // 8388608.
  const std::uint32_t level = 4096 * 4096 / 2;
  w::PutU32(body, level);
  body += std::string(level, '\0');
  const std::string dictionary = DictionaryOf({body});
  // The left node's letter case gives the mend a fix on the model as well, which must not depend
  // on the texture's.
  const std::string model = Model({{"Siren_L", -0.5f, {kLight}}, {"siren_c", 0, {kLight}}, {"siren_r", 0.5f, {kLight}}});

  const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd");
  ASSERT_EQ(mended.errors, std::vector<std::string>{});
  ASSERT_EQ(mended.fixes.size(), 2u);
  EXPECT_EQ(mended.fixes[0].kind, mend::FixKind::NodeCase);
  EXPECT_TRUE(mended.fixes[0].made) << "the other fixes are still made";
  const mend::Fix& lit = mended.fixes[1];
  EXPECT_EQ(lit.kind, mend::FixKind::LitTextureMissing);
  EXPECT_FALSE(lit.made);
  // 4096 * 4096 * 4 is 67108864 bytes of pixels; the 88-byte header and the 4-byte length make it
  // 67108956.
  EXPECT_EQ(mend::Words(lit),
            "\"vehiclespclights_on\" is not made: a 4096x4096 texture takes 67108956 bytes, more than a dictionary "
            "may hold");
  EXPECT_FALSE(mended.dictionaryChanged);
  EXPECT_EQ(mended.dictionary, dictionary);
  EXPECT_TRUE(mended.modelChanged);
}

}  // namespace

namespace {

// The fix lines keep the nodes' order whatever is picked: siren_l, siren_c,
// siren_r, then the strobes, then what is for no node.
TEST(MendCar, ListsTheFixesInTheNodesOrderWhateverIsPicked) {
  // siren_l needs its letter case mended, lightbar_r can become the right siren, and strobelight_r
  // has no light material. The dictionary below lacks the lit texture, which is the fix for no
  // node, the "" at the end of both lists.
  const std::string model = Model({{"Siren_L", -0.5f, {kLight}},
                                   {"siren_c", 0, {kLight}},
                                   {"lightbar_r", 0.5f, {"lamp"}},
                                   {"strobelight_r", 0.7f, {"decal"}}});
  const std::string dictionary = w::Serialize(w::PcDictionaryChunk({kLight}));
  mend::Choices picked;
  picked.nodes = {{"siren_r", "lightbar_r"}};
  // The text form names siren_r, the node the frame pick above creates. That is why siren_r stands
  // twice in the expected list: one fix for the rename, one for the material.
  picked.materialTextures = {mend::TexturePickOf("siren_r:lamp", kLight)};
  const struct {
    const char* what;
    mend::Choices choices;
    std::vector<std::string> nodes;  // each fix's node, "" for none
  } cases[] = {
      {"nothing picked", {}, {"siren_l", "siren_r", "strobelight_l", "strobelight_r", ""}},
      // No frame is left to offer strobelight_l: the root frame is the car's own.
      {"the right siren picked", picked, {"siren_l", "siren_r", "siren_r", "strobelight_r", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", c.choices);
    // The message is evaluated only when the assertion fails, and then there is an error for
    // front() to return.
    ASSERT_TRUE(mended.errors.empty()) << mended.errors.front();
    std::vector<std::string> nodes;
    for (const mend::Fix& fix : mended.fixes) nodes.push_back(fix.node);
    EXPECT_EQ(nodes, c.nodes);
  }
}

}  // namespace

namespace {

// Two frames share a name: a pick by index (as pointing makes it) renames the
// frame picked, where a pick by name takes the first of that name.
TEST(MendCar, AFramePickedByIndexIsThatFrameThoughAnotherSharesItsName) {
  // Frames are numbered chassis 0, siren_l 1, and the two lamps 2 and 3. Both lamps have the light
  // texture already, so the rename is all that tells the cases apart.
  const std::string model = Model({{"siren_l", -0.5f, {kLight}}, {"lamp", -0.6f, {kLight}}, {"lamp", 0.5f, {kLight}}});
  const std::string dictionary = w::Serialize(w::PcDictionaryChunk({kLight, "vehiclespclights_on"}));
  const struct {
    const char* what;
    mend::NodePick pick;
    std::vector<std::string> frames;  // the mended model's frames
  } cases[] = {
      {"by index", {"siren_r", "", 3u}, {"chassis", "siren_l", "lamp", "siren_r"}},
      {"by name", {"siren_r", "lamp", std::nullopt}, {"chassis", "siren_l", "siren_r", "lamp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mend::Choices choices;
    choices.nodes = {c.pick};
    const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", choices);
    ASSERT_TRUE(mended.errors.empty()) << mended.errors.front();
    const modelfile::ModelResult read = modelfile::ReadModel(mended.model, "car.dff");
    ASSERT_TRUE(std::holds_alternative<modelfile::Model>(read));
    std::vector<std::string> frames;
    for (const auto& frame : std::get<modelfile::Model>(read).frames) frames.push_back(frame.name);
    EXPECT_EQ(frames, c.frames);
  }
  mend::Choices past;
  // The car has frames 0 to 3, so 9 is out of range and is refused by number, there being no name
  // to quote.
  past.nodes = {{"siren_r", "", 9u}};
  const mend::Mended refused = mend::MendCar(model, "car.dff", dictionary, "car.txd", past);
  EXPECT_EQ(refused.errors, std::vector<std::string>{"car.dff has no frame 9"});
}

}  // namespace

namespace {

// The mend takes the verdict's near misses: a texture name close to a light
// texture's (by letter case or a slip of a letter or two) is that texture.
TEST(MendCar, MendsTheNearMissesTheVerdictFinds) {
  // `material` is what the right node wears, `dictionary` the textures in the file, and `made` the
  // fixes expected. A slip of the lit name in a material goes to the light texture, not to the lit
  // one, and a name far from both is left alone.
  const struct {
    const char* what;
    std::string material;
    std::vector<std::string> dictionary;
    std::vector<std::string> made;
  } cases[] = {
      {"letter case in a material", "VehiclesPCLights", {kLight, "vehiclespclights_on"},
       {"materials that use \"VehiclesPCLights\" get \"vehiclespclights\": names are matched exactly"}},
      {"a letter missing in a material", "vehiclespclight", {kLight, "vehiclespclights_on"},
       {"materials that use \"vehiclespclight\" get \"vehiclespclights\": names are matched exactly"}},
      {"the lit texture's slip in a material", "vehiclespclights_om", {kLight, "vehiclespclights_on"},
       {"materials made with \"vehiclespclights_om\" get \"vehiclespclights\": the lit texture is the plugin's "
        "to switch to"}},
      {"a letter missing in the dictionary", kLight, {kLight, "vehiclespclights_o"},
       {"the texture \"vehiclespclights_o\" is renamed \"vehiclespclights_on\": names are matched exactly"}},
      {"far from either", "vehiclelamps", {kLight, "vehiclespclights_on"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string model = Model({{"siren_l", -0.5f, {kLight}}, {"siren_r", 0.5f, {c.material}}});
    const mend::Mended mended =
        mend::MendCar(model, "car.dff", w::Serialize(w::PcDictionaryChunk(c.dictionary)), "car.txd");
    ASSERT_TRUE(mended.errors.empty()) << mended.errors.front();
    EXPECT_EQ(Made(mended), c.made);
  }
}

}  // namespace
