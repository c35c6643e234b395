// The light textures the mend draws and brightens.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mend/light_texture.hpp"

namespace mend {
namespace {

using modelfile::Image;

// Widens each byte to int so that the result compares with a vector of int and a failure prints
// numbers.
std::vector<int> Pixels(const Image& image) { return {image.rgba.begin(), image.rgba.end()}; }

TEST(Brighten, MovesColourHalfwayToWhiteAndKeepsAlpha) {
  const Image image{3, 1, {0, 0, 0, 10, 255, 255, 255, 0, 100, 200, 254, 128}};
  const Image lit = Brighten(image);
  EXPECT_EQ(lit.width, 3u);
  EXPECT_EQ(lit.height, 1u);
  // Each colour becomes (c + 255) / 2 rounded down: 0 gives 127, 100 gives 177, 200 gives 227, and
  // 254 stays 254. The alphas 10, 0 and 128 come through as they were.
  EXPECT_EQ(Pixels(lit), (std::vector<int>{127, 127, 127, 10, 255, 255, 255, 0, 177, 227, 254, 128}));
}

TEST(DrawLightTexture, GlowsWhiteInTheMiddleAndWarmAtTheRim) {
  const Image image = DrawLightTexture(64);
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 64u);
  ASSERT_EQ(image.rgba.size(), 64u * 64 * 4);
  const auto at = [&](std::uint32_t x, std::uint32_t y, std::size_t c) { return image.rgba[(y * 64 + x) * 4 + c]; };
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      ASSERT_EQ(at(x, y, 3), 255);
      for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(at(x, y, c), at(63 - x, y, c));
        ASSERT_EQ(at(x, y, c), at(x, 63 - y, c));
      }
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    // With an even side no single pixel is the middle; (31, 31) is one of the four around it, and
    // the mirror checks above cover the other three.
    EXPECT_GE(at(31, 31, c), 250);
    EXPECT_LT(at(0, 0, c), at(31, 31, c));
  }
  EXPECT_GT(at(0, 0, 0), at(0, 0, 1));  // warm: more red than green,
  EXPECT_GT(at(0, 0, 1), at(0, 0, 2));  // more green than blue

  // The lit form is brighter wherever there is room.
  const Image lit = Brighten(image);
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    // Rounding down leaves 254 at 254, so 254 and 255 are excused; that also excuses the alpha
    // bytes, which are all 255.
    ASSERT_TRUE(lit.rgba[i] > image.rgba[i] || image.rgba[i] >= 254) << i;
  }
}

TEST(DrawLightTexture, KeepsItsSideWithinBounds) {
  // A side of 0 is raised to 1, which gives one pixel of four bytes, and a side over the limit is
  // cut to it.
  EXPECT_EQ(DrawLightTexture(0).width, 1u);
  EXPECT_EQ(DrawLightTexture(0).rgba.size(), 4u);
  EXPECT_EQ(DrawLightTexture(5000).width, kMaxLightTextureSize);
}

}  // namespace
}  // namespace mend
