#pragma once
// The light textures a mend makes: the lit one from the unlit one, and both
// drawn for a dictionary that has neither. How bright and how warm they are
// is the mend's own choice; the raster format only stores the pixels.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "modelfile/raster.hpp"

namespace mend {

// Each colour channel moves 1/kBrightenDivisor of the way to white; alpha is
// kept. This is how a lit light texture is made from an unlit one.
inline constexpr std::uint32_t kBrightenDivisor = 2;
modelfile::Image Brighten(const modelfile::Image& image);

// A square, fully opaque glow: white in the middle fading to a dimmer warm
// amber at the rim. The lit form is Brighten of it. `size` is taken within
// 1..kMaxLightTextureSize.
inline constexpr std::uint32_t kLightTextureSize = 64;
inline constexpr std::uint32_t kMaxLightTextureSize = 1024;
modelfile::Image DrawLightTexture(std::uint32_t size = kLightTextureSize);

// The colours a lamp made from pieces lights in. Each has a swatch in a
// corner of the drawn light textures, outside the glow's circle, so that a
// material with its own texture coordinates lights as it did.
enum class LightColour { kRed, kBlue, kAmber, kWhite };
inline constexpr std::array<LightColour, 4> kLightColours{LightColour::kRed, LightColour::kBlue, LightColour::kAmber,
                                                          LightColour::kWhite};
std::string_view ColourName(LightColour colour);  // "red", "blue", "amber", "white"
std::optional<LightColour> ColourNamed(std::string_view name);

// A swatch's inside as texture coordinates, kept off its edges so that
// filtering takes nothing of the glow.
struct SwatchBox {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};
SwatchBox SwatchOf(LightColour colour);

// The glow with a swatch per colour: dark in the light texture, lit in the
// lit one (the glow there brightened, as Brighten makes it).
struct LightTextures {
  modelfile::Image dark, lit;
};
LightTextures DrawLightTextures(std::uint32_t size = kLightTextureSize);

}  // namespace mend
