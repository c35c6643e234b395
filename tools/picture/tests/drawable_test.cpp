// The drawable: what the 3D view draws of a car, from models made in memory
// and dictionaries written here with known pixels.
#include "picture/drawable.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "modelfile/raster.hpp"
#include "modelfile/reader.hpp"
#include "verdict/verdict.hpp"
#include "modelfile/testing/writer.hpp"

namespace {

namespace w = modelfile::testing;

// The car drawn as the check draws it: the dictionary read from its bytes
// (none where they do not read), and the light materials the verdict finds.
// With `shared`, the game's shared dictionary too.
picture::Drawable Draw(const modelfile::Model& model, const std::string& dictionaryBytes,
                       const std::string& shared = {}) {
  modelfile::DictionaryPlaces places;
  const modelfile::DictionaryResult read = modelfile::ReadDictionary(dictionaryBytes, "car.txd", places);
  const auto* dictionary = std::get_if<modelfile::Dictionary>(&read);
  const modelfile::Dictionary shown = dictionary ? *dictionary : modelfile::Dictionary{};
  return picture::DrawableOf(model, shown, places, dictionaryBytes, "car.txd", verdict::JudgeStages(model, shown, {}),
                             shared, shared.empty() ? "" : "vehicle.txd");
}
using modelfile::Geometry;
using modelfile::Model;

// A PC dictionary of solid textures: name, width, RGBA, and height (0: square).
struct Solid {
  std::string name;
  std::uint32_t size;
  std::array<std::uint8_t, 4> rgba;
  std::uint32_t height = 0;
};
// Builds the bytes in memory through the writer. If a writer step returns something other than a
// string, std::get throws and the test using it fails.
std::string SolidDictionary(const std::vector<Solid>& textures) {
  w::Chunk dictionary = w::DictionaryChunk({});
  // The dictionary was made from an empty list, so the real number of textures is written over the
  // start of its first child.
  w::SetU32(dictionary.children.front().data, 0, static_cast<std::uint32_t>(textures.size()));
  for (const Solid& t : textures) {
    const std::uint32_t height = t.height ? t.height : t.size;
    modelfile::Image image{t.size, height, {}};
    for (std::uint32_t i = 0; i < t.size * height; ++i) image.rgba.insert(image.rgba.end(), t.rgba.begin(), t.rgba.end());
    w::Chunk native;
    native.headerless = true;
    native.data = std::get<std::string>(modelfile::NativeTextureChunk(
        std::get<std::string>(modelfile::WriteNativeTexture(modelfile::raster::kD3D9, t.name, "", 2, 0x11, image)),
        0x1803FFFF));
    // Inserting before the last child keeps that child at the end and the textures in the order
    // given.
    dictionary.children.insert(dictionary.children.end() - 1, native);
  }
  return w::Serialize(dictionary);
}

// One triangle in the xy plane, with one material.
Geometry Triangle(const std::string& texture, modelfile::Rgba colour = {}) {
  Geometry g;
  modelfile::Material m;
  m.texture = texture;
  m.colour = colour;
  g.materials = {m};
  // The corners run counter-clockwise seen from above and no normals are given, so a computed
  // normal points to +z. The legs are 1 long, which makes the expected positions easy to add up.
  g.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  g.triangles = {{0, 1, 2}};
  return g;
}

const picture::DrawnGroup* GroupOf(const picture::Drawable& d, const std::string& frame) {
  for (const picture::DrawnGroup& g : d.groups) {
    if (d.parts[g.part].frameName == frame) return &g;
  }
  return nullptr;
}

bool Says(const picture::Drawable& d, const std::string& part) {
  for (const std::string& line : d.lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(Drawable, PlacesPartsFlagsLightsPaintGlassAndHiddenParts) {
  Model model;
  model.frames = {{"chassis", -1}, {"siren_l", 0, {-1, 2, 3}}, {"bonnet_dam", 0}, {"siren_l", 0, {5, 5, 5}},
                  {"window", 0}};
  model.geometries = {Triangle("body", {60, 255, 0, 255}), Triangle("vehiclespclights"), Triangle("body"),
                      Triangle("vehiclespclights"), Triangle("", {255, 0, 175, 128})};
  model.atomics = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  const std::string bytes = SolidDictionary({{"body", 4, {10, 20, 30, 255}}, {"vehiclespclights", 2, {200, 0, 0, 255}},
                                             {"unused", 2, {0, 0, 0, 100}}});
  const modelfile::Dictionary dictionary{{"body", "vehiclespclights", "unused"}};
  const picture::Drawable d = Draw(model, bytes);

  ASSERT_EQ(d.parts.size(), 5u);
  ASSERT_EQ(d.groups.size(), 5u);
  // The first "siren_l" is the node; the second frame of its name is not.
  EXPECT_EQ(d.groups[1].lightNode, "siren_l");
  EXPECT_EQ(d.groups[3].lightNode, "");
  EXPECT_EQ(d.groups[0].paint, picture::PaintKey::Primary);
  EXPECT_TRUE(GroupOf(d, "bonnet_dam") && d.parts[GroupOf(d, "bonnet_dam")->part].hidden);
  // The half-transparent window is drawn last.
  EXPECT_EQ(d.parts[d.groups.back().part].frameName, "window");
  EXPECT_TRUE(d.groups.back().glass);
  EXPECT_EQ(d.groups.back().paint, picture::PaintKey::Secondary);
  // The siren's triangle sits where its frame puts it.
  const std::uint32_t first = d.indices[GroupOf(d, "siren_l")->first];
  EXPECT_FLOAT_EQ(d.positions[3 * first], -1);
  EXPECT_FLOAT_EQ(d.positions[3 * first + 1], 2);
  EXPECT_FLOAT_EQ(d.positions[3 * first + 2], 3);
  // Normals computed where the file has none: the triangle faces up.
  EXPECT_FLOAT_EQ(d.normals[3 * first + 2], 1);
  // The textures decoded, with their use.
  ASSERT_EQ(d.textures.size(), 3u);
  EXPECT_EQ(d.textures[0].width, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(d.textures[0].rgba.begin(), d.textures[0].rgba.begin() + 4),
            (std::vector<std::uint8_t>{10, 20, 30, 255}));
  EXPECT_TRUE(d.textures[0].used);
  EXPECT_FALSE(d.textures[2].used);
  EXPECT_TRUE(d.textures[2].alpha);
  EXPECT_EQ(GroupOf(d, "chassis")->image, 0);
  // The bounding box leaves out the hidden part but holds the rest.
  EXPECT_FLOAT_EQ(d.high.x, 6);
  EXPECT_FLOAT_EQ(d.low.x, -1);
  EXPECT_TRUE(d.lines.empty()) << d.lines.front();
}

// The shared dictionary gives what the car's own lacks, and nothing else: not a
// texture the car's own has (in any letter case), not one no material names,
// and not the lit texture, which the plugin looks for in the car's own alone.
TEST(Drawable, TheSharedDictionaryGivesOnlyWhatTheCarsOwnLacks) {
  Model model;
  model.frames = {{"chassis", -1}, {"siren_l", 0}, {"grille", 0}, {"wheel", 0}};
  model.geometries = {Triangle("body"), Triangle("vehiclespclights"), Triangle("Grille"), Triangle("tyre")};
  model.atomics = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  const std::string own = SolidDictionary({{"vehiclespclights", 2, {200, 0, 0, 255}}, {"grille", 2, {1, 1, 1, 255}}});
  const std::string shared =
      SolidDictionary({{"BODY", 2, {9, 99, 199, 255}}, {"grille", 2, {7, 7, 7, 255}}, {"vehiclespclights_on", 2, {255, 0, 0, 255}},
                       {"unused", 2, {0, 0, 0, 255}}});
  const picture::Drawable d = Draw(model, own, shared);

  ASSERT_EQ(d.textures.size(), 3u);
  EXPECT_EQ(d.textures[0].dictionary, "car.txd");
  EXPECT_EQ(d.textures[1].dictionary, "car.txd");
  EXPECT_EQ(d.textures[2].name, "BODY");
  EXPECT_EQ(d.textures[2].dictionary, "vehicle.txd");
  EXPECT_EQ(GroupOf(d, "chassis")->image, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(d.textures[2].rgba.begin(), d.textures[2].rgba.begin() + 4),
            (std::vector<std::uint8_t>{9, 99, 199, 255}));
  EXPECT_EQ(GroupOf(d, "grille")->image, 1) << "the car's own grille, not the shared one";
  // What neither holds is said of both.
  EXPECT_TRUE(Says(d, "car.txd and vehicle.txd lack the texture \"tyre\"")) << testing::PrintToString(d.lines);
  EXPECT_EQ(d.lines.size(), 1u) << testing::PrintToString(d.lines);
  // Without the shared one, the body shows its colour and the line names the car's own alone.
  const picture::Drawable alone = Draw(model, own);
  EXPECT_EQ(GroupOf(alone, "chassis")->image, -1);
  EXPECT_TRUE(Says(alone, "car.txd lacks the texture \"body\""));
  // The byte form carries where each texture came from.
  EXPECT_NE(picture::DrawableBytes(d).find("\"dictionary\":\"vehicle.txd\""), std::string::npos);
}

TEST(Drawable, DrawsTheWheelAtEachDummyMirroredOnTheLeft) {
  Model model;
  model.frames = {{"chassis", -1}, {"wheel_rf_dummy", 0, {1, 1, 0}}, {"wheel", 1}, {"wheel_lf_dummy", 0, {-1, 1, 0}},
                  {"wheel_rb_dummy", 0, {1, -1, 0}}};
  model.geometries = {Triangle("")};
  model.atomics = {{2, 0}};
  const picture::Drawable d = Draw(model, std::string());
  ASSERT_EQ(d.parts.size(), 3u);
  EXPECT_FALSE(d.parts[0].mirrored);
  EXPECT_EQ(d.parts[1].frameName, "wheel_lf_dummy");
  EXPECT_TRUE(d.parts[1].mirrored);
  EXPECT_FALSE(d.parts[2].mirrored);
  // The left copy's second vertex lies inward of its dummy.
  const std::uint32_t first = d.indices[d.groups[1].first];
  EXPECT_FLOAT_EQ(d.positions[3 * first], -1);
  EXPECT_FLOAT_EQ(d.positions[3 * (first + 1)], -2);
}

TEST(Drawable, DamagedMeshesAndDictionariesGetWordsNotFaults) {
  struct Case {
    const char* what;
    Model model;
    std::string dictionary;
    std::vector<std::string> textures;
    const char* line;
  };
  Model noMesh;
  noMesh.frames = {{"chassis", -1}};
  Model overrun = noMesh, notFinite = noMesh, missing = noMesh;
  overrun.geometries = {Triangle("")};
  overrun.geometries[0].triangles = {{0, 1, 7}};
  overrun.atomics = {{0, 0}};
  notFinite.geometries = {Triangle("")};
  notFinite.geometries[0].vertices[1].x = std::numeric_limits<float>::quiet_NaN();
  notFinite.atomics = {{0, 0}};
  missing.geometries = {Triangle("grille")};
  missing.atomics = {{0, 0}};
  std::string console = w::Serialize(w::PcDictionaryChunk({"grille"}, modelfile::raster::kPS2));
  const std::vector<Case> cases = {
      {"no mesh", noMesh, "", {}, "the model has no mesh to draw"},
      {"overrun", overrun, "", {}, "name vertices the geometry does not have"},
      {"not finite", notFinite, "", {}, "not finite numbers"},
      {"missing texture", missing, "", {}, "car.txd lacks the texture \"grille\""},
      {"console", missing, console, {"grille"}, "a PS2 texture"},
      {"wide texture", missing, SolidDictionary({{"grille", 1040, {1, 2, 3, 255}, 4}}), {"grille"},
       "\"grille\" is 1040x4: drawn at 520x2"},
  };
  for (const Case& c : cases) {
    const picture::Drawable d = Draw(c.model, c.dictionary);
    EXPECT_TRUE(Says(d, c.line)) << c.what << ": " << (d.lines.empty() ? "no line" : d.lines.front());
    for (const float p : d.positions) EXPECT_TRUE(std::isfinite(p)) << c.what;
    for (const std::uint32_t i : d.indices) EXPECT_LT(i, d.positions.size() / 3) << c.what;
  }
}

TEST(Drawable, BytesCarryTheHeadAndTheArraysAtTheirOffsets) {
  Model model;
  model.frames = {{"siren_l", -1, {0, 0, 2}}};
  model.geometries = {Triangle("vehiclespclights")};
  model.atomics = {{0, 0}};
  const std::string bytes = SolidDictionary({{"vehiclespclights", 2, {9, 8, 7, 255}}});
  const picture::Drawable d = Draw(model, bytes);
  const std::string blob = picture::DrawableBytes(d);
  std::uint32_t length = 0;
  std::memcpy(&length, blob.data(), 4);
  const std::string head = blob.substr(4, length);
  EXPECT_NE(head.find("\"lightNode\":\"siren_l\""), std::string::npos) << head;
  const std::size_t arrays = (4 + length + 3) / 4 * 4;
  // The first array is the positions: the first vertex at z 2.
  float z = 0;
  std::memcpy(&z, blob.data() + arrays + 8, 4);
  EXPECT_FLOAT_EQ(z, 2);
  const std::string texture = "\"textures\":[{\"name\":\"vehiclespclights\",\"width\":2,\"height\":2,\"at\":";
  const std::size_t at = head.find(texture);
  ASSERT_NE(at, std::string::npos) << head;
  const std::size_t pixels = std::stoul(head.substr(at + texture.size()));
  EXPECT_EQ(static_cast<std::uint8_t>(blob[arrays + pixels]), 9);
}

}  // namespace
