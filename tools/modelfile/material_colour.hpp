#pragma once
// Material colours with a meaning of their own in the game: the paint keys,
// which the game replaces with the car's body colours, and the colours so dark
// that a texture drawn with them shows nothing. A light material with either
// stays dark when lit: the game multiplies the lit texture by the colour.

#include "modelfile/model.hpp"

namespace modelfile {

inline bool IsPaintKey(const Rgba& c) {
  return (c.r == 60 && c.g == 255 && c.b == 0) || (c.r == 255 && c.g == 0 && c.b == 175);
}

// Brightest channel below this: the texture times the colour is near black.
inline constexpr int kNearBlack = 40;

inline bool HidesTexture(const Rgba& c) {
  return IsPaintKey(c) || (c.r < kNearBlack && c.g < kNearBlack && c.b < kNearBlack);
}

}  // namespace modelfile
