// The mend's side of light nodes made from pieces: the swatches in the
// drawn light textures, each node's colour, and the moved materials'.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "mend/light_texture.hpp"
#include "mend/mend.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"
#include "modelfile/tests/roof_bar_car.hpp"

namespace mend {
namespace {

namespace w = modelfile::testing;

// Finds the pixel by truncation: u = 0.5 in an image 64 wide reads column 32. `u` and `v` have to
// stay below 1, since 1 would land a column or a row past the end. The bytes come back as int, so
// a failure prints them as numbers.
std::array<int, 4> Pixel(const modelfile::Image& image, float u, float v) {
  const auto x = static_cast<std::uint32_t>(u * image.width);
  const auto y = static_cast<std::uint32_t>(v * image.height);
  const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(LightTextures, TheGlowAsBeforeWithASwatchPerColourDarkAndLit) {
  const LightTextures drawn = DrawLightTextures();
  const modelfile::Image glow = DrawLightTexture();
  const modelfile::Image lit = Brighten(glow);
  // The same box is read in both drawn images: `dark` is expected in the light texture, `lit` in
  // the one switched to.
  const struct {
    LightColour colour;
    std::array<int, 4> dark, lit;
  } cases[] = {
      {LightColour::kRed, {90, 8, 8, 255}, {255, 40, 32, 255}},
      {LightColour::kBlue, {8, 20, 100, 255}, {48, 96, 255, 255}},
      {LightColour::kAmber, {110, 60, 0, 255}, {255, 176, 0, 255}},
      {LightColour::kWhite, {110, 110, 110, 255}, {255, 255, 255, 255}},
  };
  std::size_t swatchPixels = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ColourName(c.colour)));
    EXPECT_EQ(ColourNamed(ColourName(c.colour)), c.colour);
    const SwatchBox box = SwatchOf(c.colour);
    // Nine points a box, edges included, because moved texture coordinates may lie right on the
    // box's border.
    for (const float u : {box.u0, (box.u0 + box.u1) / 2, box.u1}) {
      for (const float v : {box.v0, (box.v0 + box.v1) / 2, box.v1}) {
        EXPECT_EQ(Pixel(drawn.dark, u, v), c.dark);
        EXPECT_EQ(Pixel(drawn.lit, u, v), c.lit);
      }
    }
  }
  // Outside the four corners' swatches, the glow as it always was.
  for (std::size_t i = 0; i < glow.rgba.size(); i += 4) {
    // `i` counts bytes, four to a pixel, so i / 4 is the pixel's number, and the width splits it
    // into column and row.
    const std::size_t x = i / 4 % glow.width, y = i / 4 / glow.width;
    const bool corner = (x < 8 || x >= glow.width - 8) && (y < 8 || y >= glow.height - 8);
    if (corner) {
      ++swatchPixels;
      continue;
    }
    ASSERT_EQ(drawn.dark.rgba[i], glow.rgba[i]) << x << "," << y;
    ASSERT_EQ(drawn.lit.rgba[i], lit.rgba[i]) << x << "," << y;
  }
  // Four corners of 8 by 8 pixels make 256, which shows that the loop passed over no more than the
  // swatches' corners.
  EXPECT_EQ(swatchPixels, 4u * 64);
  EXPECT_FALSE(ColourNamed("pink"));
}

TEST(PieceNodes, LeftRedRightBlueTheRestWhite) {
  // Both names of a position get one colour. The strobes end in _l and _r too, yet stay white, so
  // the colour cannot be read off the ending.
  const struct {
    const char* node;
    LightColour colour;
  } cases[] = {{"siren_l", LightColour::kRed},         {"siren1_l", LightColour::kRed},
               {"siren_r", LightColour::kBlue},        {"siren1_r", LightColour::kBlue},
               {"siren_c", LightColour::kWhite},       {"siren1_c", LightColour::kWhite},
               {"strobelight_l", LightColour::kWhite}, {"strobelight_r", LightColour::kWhite}};
  for (const auto& c : cases) EXPECT_EQ(DefaultColour(c.node), c.colour) << c.node;
}

// The moved material's colour: white where it would hide the lit texture,
// as it was otherwise; the source's own material keeps its colour.
TEST(PieceNodes, AMaterialThatWouldHideTheLitTextureTurnsWhite) {
  const struct {
    modelfile::Rgba given, moved;
  } cases[] = {
      {{60, 255, 0, 255}, {255, 255, 255, 255}},   // the primary paint key
      {{255, 0, 175, 200}, {255, 255, 255, 200}},  // the secondary one, its alpha kept
      {{3, 3, 3, 255}, {255, 255, 255, 255}},      // near black
      {{200, 200, 200, 255}, {200, 200, 200, 255}},
  };
  for (const auto& c : cases) {
    modelfile::Model car = modelfile::tests::RoofBarCar();
    // Slot 1 of geometry 0 is the material of the piece "chassis/1/0" picked below.
    car.geometries[0].materials[1].colour = c.given;
    const std::string model = w::WriteModel(car);
    Choices choices;
    choices.pieceNodes = {{"strobelight_l", {"chassis/1/0"}}};
    check::CheckOptions options;
    // No runner is set here, so the drive is switched off and the verdict alone is used.
    options.drive = false;
    // The dictionary holds neither light texture, so the mend draws them and moves the texture
    // coordinates into a swatch.
    const Mended mended =
        MendCar(model, "car.dff", w::Serialize(w::PcDictionaryChunk({"body"})), "car.txd", choices, options);
    ASSERT_EQ(mended.errors, std::vector<std::string>{});
    ASSERT_TRUE(mended.Offered());
    ASSERT_FALSE(mended.fixes.empty());
    EXPECT_EQ(mended.fixes.front().kind, FixKind::NodeFromPieces);
    const auto read = modelfile::ReadModel(mended.model, "car.dff");
    const modelfile::Model& after = std::get<modelfile::Model>(read);
    // The fixture has two geometries, so the one made for the node is number 2. Its material is a
    // copy that may turn white, while the source in geometry 0 must not.
    EXPECT_EQ(after.geometries[2].materials[0].colour, c.moved);
    EXPECT_EQ(after.geometries[0].materials[1].colour, c.given);
    // A strobe lights white.
    const SwatchBox box = SwatchOf(LightColour::kWhite);
    for (const modelfile::TexCoord& uv : after.geometries[2].texCoords[0]) {
      EXPECT_TRUE(uv.u >= box.u0 && uv.u <= box.u1 && uv.v >= box.v0 && uv.v <= box.v1);
    }
  }
}

// A choice that cannot be made beside pieces that can: the files come back
// as they were given.
TEST(PieceNodes, AnotherChoicesErrorLeavesTheFilesAsGiven) {
  const std::string model = w::WriteModel(modelfile::tests::RoofBarCar());
  const std::string dictionary = w::Serialize(w::PcDictionaryChunk({"body"}));
  Choices choices;
  // Both halves can be made, as nothing but the texture pick below is reported. That one error
  // still takes the whole mend back, the dictionary included.
  choices.pieceNodes = {{"siren_l", {"chassis/1/0/left"}}, {"siren_r", {"chassis/1/0/right"}}};
  choices.materialTextures = {{"nosuch", "vehiclespclights"}};
  check::CheckOptions options;
  options.drive = false;
  const Mended mended = MendCar(model, "car.dff", dictionary, "car.txd", choices, options);
  EXPECT_EQ(mended.errors, std::vector<std::string>{"no material of car.dff uses the texture \"nosuch\""});
  EXPECT_EQ(mended.model, model);
  EXPECT_EQ(mended.dictionary, dictionary);
  EXPECT_FALSE(mended.Changed());
}

}  // namespace
}  // namespace mend
