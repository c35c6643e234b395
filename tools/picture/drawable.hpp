#pragma once
// What the 3D view draws of a car: its model and dictionary turned into
// vertex arrays, triangles grouped by part and material, each group with what
// the game lights it with, the dictionary's textures as RGBA, and the lines
// that say what could not be drawn. A pure function of the files, below the
// front ends, so that the checker page and the drive page draw the same car.
//
// Coordinates are the model's own (x right, y forward, z up, metres).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modelfile/model.hpp"
#include "modelfile/places.hpp"
#include "verdict/verdict.hpp"

namespace picture {

// Textures wider or taller than this are scaled down for the view, with a note.
inline constexpr std::uint32_t kMaxViewTexture = 1024;
// More drawn triangles than this are left out, with a line: no car comes near.
inline constexpr std::size_t kMaxDrawnTriangles = 1000000;

// The material colours the game replaces with the car's body paint.
enum class PaintKey : std::uint8_t { None, Primary, Secondary };

struct DrawnTexture {
  std::string name;
  std::uint32_t width = 0, height = 0;  // as drawn, after any scaling
  std::vector<std::uint8_t> rgba;       // row by row from the top left
  bool alpha = false;                   // some pixel is not fully opaque
  bool used = false;                    // some material of the model names it
  // The dictionary it came from: the car's own, or the game's shared one
  // (vehicle.txd) for a texture the car's own lacks.
  std::string dictionary;
};

// One run of triangles of one part in one material: the pick table's row.
struct DrawnGroup {
  std::uint32_t first = 0, count = 0;  // in Drawable::indices, three a triangle
  std::uint32_t part = 0;              // index into Drawable::parts
  std::uint32_t slot = 0;              // the material slot in its geometry
  modelfile::Rgba colour{};
  float ambient = 1, diffuse = 1;
  std::string texture;        // as the material names it; "" untextured
  std::int32_t image = -1;    // index into Drawable::textures; -1 untextured or missing
  std::string lightNode;      // the light node whose switching shows it lit; "" none
  PaintKey paint = PaintKey::None;
  bool glass = false;         // drawn after the opaque ones, blended
};

// One atomic as drawn: placed through its frames, or the wheel at a dummy.
struct DrawnPart {
  std::uint32_t atomic = 0;
  std::uint32_t frame = 0;  // the frame it hangs on (for a wheel copy: the dummy)
  std::string frameName;
  bool hidden = false;      // damaged or far-distance: shown only on request
  bool mirrored = false;    // a left wheel
};

struct Drawable {
  // Per vertex: position and normal (3 floats), the first texture
  // coordinates (2), the prelit colour (4 bytes; black where the file has none).
  std::vector<float> positions, normals, uvs;
  std::vector<std::uint8_t> prelit;
  std::vector<std::uint32_t> indices;
  std::vector<DrawnGroup> groups;  // opaque ones first, glass last
  std::vector<DrawnPart> parts;
  std::vector<DrawnTexture> textures;  // the dictionary's, in its order
  std::vector<std::string> lines;      // what could not be drawn as the file says
  modelfile::Vec3 low{}, high{};       // the shown parts' bounding box
};

// `dictionary` as read from `dictionaryBytes`, with the places its reading
// gave, holds the pixels of its textures; a node's light materials are the
// ones the verdict found switching.
// `sharedBytes`, when given, is the game's shared dictionary (vehicle.txd):
// a material's texture the car's own dictionary lacks is drawn from it, as
// the game draws it. The plugin reads only the car's own, so the lit texture
// is never taken from there.
Drawable DrawableOf(const modelfile::Model& model, const modelfile::Dictionary& dictionary,
                    const modelfile::DictionaryPlaces& places, std::string_view dictionaryBytes,
                    std::string_view dictionaryName, const verdict::Verdict& verdict, std::string_view sharedBytes = {},
                    std::string_view sharedName = {});

// The drawable as one block of bytes for the page: a little-endian u32 with
// the length of a JSON head, the head, padding to 4, then the arrays at the
// offsets the head names.
std::string DrawableBytes(const Drawable& drawable);

}  // namespace picture
