#pragma once
// The light textures a mend makes: the lit one from the unlit one, and both
// drawn for a dictionary that has neither. How bright and how warm they are
// is the mend's own choice; the raster format only stores the pixels.

#include <cstdint>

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

}  // namespace mend
