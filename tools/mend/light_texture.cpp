/*
 * Paints the dark and lit light textures in integer arithmetic: a round glow, its brightened copy,
 * and a coloured swatch in each corner. Painting, name lookup and texture coordinates all read the
 * one swatch table, so they agree on which corner a colour has. DrawLightTextures runs the steps
 * in the order they need.
 */
#include "mend/light_texture.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace mend {

namespace {

// Finds the root rounded down, one binary digit at a time from the highest. For 10, bit 4 leaves 6
// with root 4, then bit 1 leaves 1 with root 3.
std::uint32_t ISqrt(std::uint64_t value) {
  std::uint64_t root = 0;
  for (std::uint64_t bit = std::uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<std::uint32_t>(root);
}

// A swatch is an eighth of the texture's side, in a corner.
constexpr std::uint32_t kSwatchDivisor = 8;

struct SwatchPaint {
  LightColour colour;
  std::string_view name;
  std::array<std::uint8_t, 3> dark, lit;
  std::uint32_t corner;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
};

constexpr std::array<SwatchPaint, 4> kSwatches{{
    {LightColour::kRed, "red", {90, 8, 8}, {255, 40, 32}, 0},
    {LightColour::kBlue, "blue", {8, 20, 100}, {48, 96, 255}, 1},
    {LightColour::kAmber, "amber", {110, 60, 0}, {255, 176, 0}, 2},
    {LightColour::kWhite, "white", {110, 110, 110}, {255, 255, 255}, 3},
}};

const SwatchPaint& PaintOf(LightColour colour) {
  for (const SwatchPaint& paint : kSwatches) {
    if (paint.colour == colour) return paint;
  }
  // A colour without a row of its own gets the last row, white.
  return kSwatches.back();
}

void PaintSwatches(modelfile::Image& image, bool lit) {
  const std::uint32_t size = image.width;
  // The image has to be square, as its width serves for both sides. At 64 a swatch is 8 pixels
  // wide and starts at 0 or 56; at size 1 all share one pixel, and white, painted last, stays.
  const std::uint32_t side = std::max<std::uint32_t>(1, size / kSwatchDivisor);
  for (const SwatchPaint& paint : kSwatches) {
    const std::uint32_t x0 = paint.corner % 2 == 0 ? 0 : size - side;
    const std::uint32_t y0 = paint.corner < 2 ? 0 : size - side;
    for (std::uint32_t y = y0; y < y0 + side; ++y) {
      for (std::uint32_t x = x0; x < x0 + side; ++x) {
        std::uint8_t* pixel = &image.rgba[(std::size_t{y} * size + x) * 4];
        for (std::size_t c = 0; c < 3; ++c) pixel[c] = lit ? paint.lit[c] : paint.dark[c];
        pixel[3] = 255;
      }
    }
  }
}

}  // namespace

std::string_view ColourName(LightColour colour) { return PaintOf(colour).name; }

std::optional<LightColour> ColourNamed(std::string_view name) {
  for (const SwatchPaint& paint : kSwatches) {
    if (paint.name == name) return paint.colour;
  }
  return std::nullopt;
}

SwatchBox SwatchOf(LightColour colour) {
  const SwatchPaint& paint = PaintOf(colour);
  // In eighths of the side, the swatch's middle three quarters.
  constexpr float kSide = 1.0f / kSwatchDivisor;
  // A quarter of the swatch is cut from each edge: red spans 0.03125 to 0.09375, which is pixels 2
  // to 6 of its 8 at size 64.
  constexpr float kInset = kSide / 4;
  const float u0 = paint.corner % 2 == 0 ? 0 : 1 - kSide;
  const float v0 = paint.corner < 2 ? 0 : 1 - kSide;
  return {u0 + kInset, v0 + kInset, u0 + kSide - kInset, v0 + kSide - kInset};
}

LightTextures DrawLightTextures(std::uint32_t size) {
  LightTextures drawn;
  drawn.dark = DrawLightTexture(size);
  // Brightening comes before the swatches, which have lit shades of their own: red's dark 90, 8, 8
  // would otherwise become 172, 131, 131 instead of 255, 40, 32.
  drawn.lit = Brighten(drawn.dark);
  PaintSwatches(drawn.dark, false);
  PaintSwatches(drawn.lit, true);
  return drawn;
}

modelfile::Image Brighten(const modelfile::Image& image) {
  modelfile::Image lit = image;
  for (std::size_t i = 0; i + 3 < lit.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t v = lit.rgba[i + c];
      // 100 becomes 100 + 155 / 2 = 177 and 255 stays 255, so the sum always fits a byte.
      lit.rgba[i + c] = static_cast<std::uint8_t>(v + (255 - v) / kBrightenDivisor);
    }
  }
  return lit;
}

modelfile::Image DrawLightTexture(std::uint32_t size) {
  size = std::clamp<std::uint32_t>(size, 1, kMaxLightTextureSize);
  // The rim colour, and how bright the rim is against the middle (of 256).
  constexpr std::array<std::uint32_t, 3> kWarm{255, 176, 64};
  constexpr std::uint32_t kRimBrightness = 160;
  modelfile::Image image;
  image.width = image.height = size;
  image.rgba.resize(std::size_t{size} * size * 4);
  const std::uint64_t radius2 = std::uint64_t{size} * size;  // in half pixels
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      // Distance of the pixel's centre from the middle, in half pixels, so
      // that it stays whole; then as 0..256 of the radius.
      const std::int64_t dx = std::int64_t{2} * x + 1 - size;
      const std::int64_t dy = std::int64_t{2} * y + 1 - size;
      const std::uint64_t d2 = static_cast<std::uint64_t>(dx * dx + dy * dy);
      // Scaling by 65536 under the root gives 256 times the distance over the radius. A corner
      // pixel at size 64 comes to 356; without the cap, 256 - t below would wrap around.
      const std::uint32_t t = std::min<std::uint32_t>(256, ISqrt(d2 * 65536 / radius2));
      const std::uint32_t brightness = 256 - (256 - kRimBrightness) * t / 256;
      std::uint8_t* pixel = &image.rgba[(std::size_t{y} * size + x) * 4];
      for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t colour = (255 * (256 - t) + kWarm[c] * t) / 256;
        // At the rim this gives 159, 110, 40.
        pixel[c] = static_cast<std::uint8_t>(colour * brightness / 256);
      }
      pixel[3] = 255;
    }
  }
  return image;
}

}  // namespace mend
