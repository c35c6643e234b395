#pragma once
// The sample car: a small police car made here, by code, for anyone who has
// no car of their own at hand. Its model file and texture dictionary are in
// the formats the game reads (a clump with a bin mesh per geometry, a PC
// dictionary of uncompressed D3D9 textures), written by the formats' own
// writers. A body with glass, four wheels (one wheel copied to the four
// dummies, as the game does), a roof bar whose left and right lamps are the
// siren_l and siren_r nodes with siren_c between them, and two strobes at
// the front. Its light textures are drawn red on the left half and blue on
// the right, dim and lit, and each lamp shows its own half.

#include <string>

namespace sample {

// The files' names, as a front end writes them: "sample.dff" and "sample.txd".
inline constexpr const char* kModelName = "sample.dff";
inline constexpr const char* kDictionaryName = "sample.txd";

struct SampleFiles {
  std::string model;       // the .dff
  std::string dictionary;  // the .txd
};

// The same bytes on every call.
SampleFiles WriteSampleCar();

}  // namespace sample
