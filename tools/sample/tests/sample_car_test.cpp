// The sample car reads, lights and draws whole: every node of its roof bar and
// both strobes light in the plugin's own light code, the drawing has every
// texture decoded and nothing it could not draw, and its lamps show red on
// the left and blue on the right, lit brighter than unlit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "check/check.hpp"
#include "sample/sample_car.hpp"

namespace {

// The car is built and checked on the first call and the result kept for the whole run, so the
// tests share one read-only result and references into it stay valid.
const check::CheckResult& Checked() {
  static const check::CheckResult result = [] {
    const sample::SampleFiles files = sample::WriteSampleCar();
    check::CheckOptions options;
    options.drawable = true;
    return check::CheckModel(files.model, sample::kModelName, files.dictionary, sample::kDictionaryName, options);
  }();
  return result;
}

TEST(SampleCar, TheSameBytesEveryTime) {
  const sample::SampleFiles a = sample::WriteSampleCar(), b = sample::WriteSampleCar();
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.dictionary, b.dictionary);
}

TEST(SampleCar, EveryNodeLightsAndNothingStandsInTheWay) {
  const check::CheckResult& result = Checked();
  // The streamed message is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  ASSERT_TRUE(result.errors.empty()) << result.errors.front();
  for (const char* node : {"siren_l", "siren_c", "siren_r", "strobelight_l", "strobelight_r"}) {
    SCOPED_TRACE(node);
    const auto report = std::find_if(result.verdict.nodes.begin(), result.verdict.nodes.end(),
                                     [&](const auto& n) { return n.name == node; });
    ASSERT_NE(report, result.verdict.nodes.end());
    EXPECT_TRUE(report->present);
    // Lamp() gives each node one geometry with a single material on the light texture, hence
    // exactly one.
    EXPECT_EQ(report->lightMaterials, 1u);
    EXPECT_TRUE(report->lights);
  }
  EXPECT_TRUE(result.verdict.reasons.empty()) << result.notes;
  // The drive saw each siren lamp lit at some frame.
  for (const char* node : {"siren_l", "siren_c", "siren_r"}) {
    const auto row = std::find(result.timeline.rows.begin(), result.timeline.rows.end(), node);
    ASSERT_NE(row, result.timeline.rows.end()) << node;
    // A row's position is also its index in every frame's lit: the node in row 2 is read as
    // lit[2].
    const auto at = static_cast<std::size_t>(row - result.timeline.rows.begin());
    EXPECT_TRUE(std::any_of(result.timeline.frames.begin(), result.timeline.frames.end(),
                            [&](const auto& frame) { return frame.lit[at]; }))
        << node;
  }
}

TEST(SampleCar, EveryTextureIsAPcTextureTheDrawingDecodes) {
  const check::CheckResult& result = Checked();
  EXPECT_TRUE(result.drawable.lines.empty()) << result.drawable.lines.front();
  // Three, as Dictionary() writes them: the body's livery, the unlit lights and the lit lights.
  ASSERT_EQ(result.drawable.textures.size(), 3u);
  for (const picture::DrawnTexture& texture : result.drawable.textures) {
    SCOPED_TRACE(texture.name);
    EXPECT_TRUE(texture.used);
    EXPECT_EQ(texture.rgba.size(), std::size_t{texture.width} * texture.height * 4);
    EXPECT_GT(texture.width, 0u);
  }
  // Four wheels: the one wheel drawn again at the other three dummies, two of them mirrored.
  const auto wheels =
      std::count_if(result.drawable.parts.begin(), result.drawable.parts.end(),
                    [](const picture::DrawnPart& part) { return part.frameName.rfind("wheel", 0) == 0; });
  // The prefix takes in a part named after the wheel frame as well as one named after a dummy such
  // as wheel_lf_dummy.
  EXPECT_EQ(wheels, 4);
  EXPECT_TRUE(std::any_of(result.drawable.groups.begin(), result.drawable.groups.end(),
                          [](const picture::DrawnGroup& group) { return group.glass; }))
      << "the cabin's glass";
}

// The average colour a light group's texture coordinates cover.
struct Average {
  double r = 0, g = 0, b = 0;
};
// Takes one texel per index of the node's groups, so a corner shared by two triangles counts
// twice. The groups are chosen by node alone, which lets the unlit and lit textures be compared at
// the same texels. textureName must be among d.textures.
Average LampColour(const picture::Drawable& d, const std::string& node, const std::string& textureName) {
  const auto texture = std::find_if(d.textures.begin(), d.textures.end(),
                                    [&](const picture::DrawnTexture& t) { return t.name == textureName; });
  Average sum;
  std::size_t n = 0;
  for (const picture::DrawnGroup& group : d.groups) {
    if (group.lightNode != node) continue;
    for (std::uint32_t i = group.first; i < group.first + group.count; ++i) {
      const std::uint32_t v = d.indices[i];
      // A coordinate of 1.0 would land one past the edge, so it is held to the last texel: 64
      // becomes 63 in a texture 64 wide.
      const auto x = std::min(texture->width - 1, static_cast<std::uint32_t>(d.uvs[v * 2] * texture->width));
      const auto y = std::min(texture->height - 1, static_cast<std::uint32_t>(d.uvs[v * 2 + 1] * texture->height));
      const std::uint8_t* p = &texture->rgba[(y * texture->width + x) * 4];
      sum.r += p[0], sum.g += p[1], sum.b += p[2];
      ++n;
    }
  }
  // With no group for the node the result stays black, and the strict comparisons of the colour
  // test then fail on 0 > 0.
  if (n > 0) sum = {sum.r / n, sum.g / n, sum.b / n};
  return sum;
}

// siren_c is left out because its texture coordinates run from 0.1 to 0.9, across both the red and
// the blue half.
TEST(SampleCar, LeftLampsRedRightLampsBlueLitBrighter) {
  const picture::Drawable& d = Checked().drawable;
  const struct {
    const char* node;
    bool red;
  } cases[] = {{"siren_l", true}, {"strobelight_l", true}, {"siren_r", false}, {"strobelight_r", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    const Average off = LampColour(d, c.node, "vehiclespclights"), on = LampColour(d, c.node, "vehiclespclights_on");
    if (c.red) {
      EXPECT_GT(off.r, 2 * off.b);
      EXPECT_GT(on.r, 200);
      EXPECT_GT(on.r, on.b + 40);
    } else {
      EXPECT_GT(off.b, 2 * off.r);
      EXPECT_GT(on.b, 200);
      EXPECT_GT(on.b, on.r + 40);
    }
    // Blue has the smaller margin: siren_r's corners sum to about 324 lit and 142 unlit, so 324 is
    // held against 285. Changing LightImage's levels or the lamps' texture coordinates moves both
    // sums.
    EXPECT_GT(on.r + on.g + on.b, 2 * (off.r + off.g + off.b));
  }
}

}  // namespace
