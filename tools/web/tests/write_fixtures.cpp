// Writes the model files that the checker page's browser test gives the page,
// into the folder named by the one argument:
//   car.dff, car.txd   a car with a meshed body, a light bar on the roof with
//                      the three siren nodes, the two strobes, and a node whose
//                      name misses "siren1_l" by letter case;
//   dark.txd           a dictionary without the lit texture: the car never lights;
//   damaged.dff        the car with its second geometry's size misstated;
//   view.dff, view.txd a body and a lamp box on "siren_l" and "siren_r",
//                      each texture of one known colour, for the 3D view;
//   view_lights.txd    view.txd's light textures alone: the body's texture
//                      only in the shared dictionary;
//   vehicle.txd        a shared dictionary: the body's texture in another
//                      colour, and the lit texture, which dark.txd lacks;
//   thumbs.dff, thumbs.txd  the view's car whose lamp boxes show "lamp",
//                      no light texture, each texture of one colour, for the
//                      Mend panel's thumbnails;
//   paint.dff          view.dff with its body untextured in the primary paint
//                      colour, so that the view's paint list paints it (with view.txd);
//   point.dff, point.txd  the car to mend with a box on each lamp;
//   roof.dff, roof.txd a stock car whose roof bar is one piece of its body
//                      mesh (modelfile/tests/roof_bar_car.hpp), for a
//                      conversion into light nodes;
//   roof_large.dff     the same car with a body of 100,000 triangles, with roof.txd;
//   parts.dff, parts.txd  a frame of each name the game finds a part by,
//                      each with an object (modelfile/tests/part_frames_car.hpp);
//   bench.dff, bench.txd  a car of 10,800 textured triangles in 12 textures,
//                      for the 3D view's benchmark;
//   with --large, only large.dff, large.txd: a car of 300,304 triangles in four
//                      4096 x 4096 DXT1 textures, for the bench of large cars;
//   tabbed.dff, tabbed.txd  a car whose lamp on "siren_l" shows "la<TAB>mp",
//                      a texture its dictionary holds beside the light textures;
//   mend.dff, mend.txd a car to mend: its left siren named "Siren_L", no
//                      "siren_r" but a frame "lightbar_r" whose one material
//                      shows "lamp", and a PC dictionary whose one texture is
//                      the light texture, with pixels;
//   pack/gta3.img, pack/vehicles.ide
//                      a model archive and its vehicle list: copcarla (the
//                      car, lights), copcarsf (with dark.txd, never lights),
//                      bullet (no light nodes), copcarvg (damaged.dff),
//                      copcarru (no dictionary in the archive);
//   pack/big.img, pack/big.ide
//                      the car as police, and 40 cars without light nodes;
//   pack/mend.img, pack/mend.ide
//                      mendcar (the car to mend), copcarla (the car, whose
//                      "Siren1_L" a mend renames) and bullet;
//   pack/loose/        bullet.dff, cop.dff, copcarla.dff and cop.txd alone;
//   pack/mendloose/    mendcar.dff and mendcar.txd, taxi.dff and taxi.txd;
//   pack/folder/       police.dff, police.txd, taxi.dff, taxi.txd, readme.txt;
//   pack/modded/       a mod folder: gta3.img (mend.img's cars), vehicles.ide
//                      (theirs and polcar), polcar.dff (the car) and
//                      polcar.txd (the light texture without the lit one)
//                      standing in for a car the archive lacks, and
//                      spare.txd, which no car uses.
// Prints the damaged chunk's offset, as the reader's messages write it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/testing/writer.hpp"
#include "modelfile/tests/part_frames_car.hpp"
#include "modelfile/tests/roof_bar_car.hpp"
#include "archive/writer.hpp"

namespace w = modelfile::testing;

namespace {

// A box with every face cut into a grid, so that the body has as many
// triangles as a real car's: the page's first verdict is timed with it.
modelfile::Geometry Body(int cuts, std::array<float, 3> low = {-0.9f, -2.4f, -0.3f},
                         std::array<float, 3> high = {0.9f, 2.4f, 1.2f}, const char* texture = "body") {
  modelfile::Geometry body{{{texture, ""}}, {}};
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      const auto base = static_cast<std::uint16_t>(body.vertices.size());
      for (int i = 0; i <= cuts; ++i) {
        for (int j = 0; j <= cuts; ++j) {
          std::array<float, 3> p{};
          p[axis] = side ? high[axis] : low[axis];
          p[u] = low[u] + (high[u] - low[u]) * static_cast<float>(i) / static_cast<float>(cuts);
          p[v] = low[v] + (high[v] - low[v]) * static_cast<float>(j) / static_cast<float>(cuts);
          body.vertices.push_back({p[0], p[1], p[2]});
        }
      }
      const auto at = [&](int i, int j) { return static_cast<std::uint16_t>(base + i * (cuts + 1) + j); };
      for (int i = 0; i < cuts; ++i) {
        for (int j = 0; j < cuts; ++j) {
          body.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
          body.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
      }
    }
  }
  return body;
}

modelfile::Model Car() {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}, {"bar", 0, {0, -0.3f, 1.4f}}};
  desc.frames.push_back({"siren_l", 1, {-0.6f, 0, 0.2f}});
  desc.frames.push_back({"siren_c", 1, {0, 0, 0.2f}});
  desc.frames.push_back({"siren_r", 1, {0.6f, 0, 0.2f}});
  desc.frames.push_back({"strobelight_l", 0, {-0.7f, 2.2f, 0.5f}});
  desc.frames.push_back({"strobelight_r", 0, {0.7f, 2.2f, 0.5f}});
  desc.frames.push_back({"Siren1_L", 0, {-0.5f, 2.4f, 0.3f}});
  desc.geometries = {Body(28)};
  desc.atomics = {{0, 0}};
  for (std::uint32_t f = 2; f < 8; ++f) {
    desc.atomics.push_back({f, static_cast<std::uint32_t>(desc.geometries.size())});
    desc.geometries.push_back({{{"vehiclespclights", ""}}, {}});
  }
  return desc;
}

// The car to mend: one letter-case slip, one node missing whose likeliest
// frame is "lightbar_r" (named for a light on the right, and right of the
// centre line), whose material is no light material.
modelfile::Model MendCar() {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}, {"bar", 0, {0, -0.3f, 1.4f}}};
  desc.frames.push_back({"Siren_L", 1, {-0.6f, 0, 0.2f}});
  desc.frames.push_back({"siren_c", 1, {0, 0, 0.2f}});
  desc.frames.push_back({"lightbar_r", 1, {0.6f, 0, 0.2f}});
  desc.frames.push_back({"door_rf", 0, {0.9f, 0.8f, 0.4f}});
  desc.geometries = {Body(4), {{{"vehiclespclights", ""}}, {}}, {{{"lamp", ""}}, {}}};
  desc.atomics = {{0, 0}, {2, 1}, {3, 1}, {4, 2}};
  return desc;
}

// The car to mend with a mesh on each lamp, for pointing at them in the 3D view.
modelfile::Model PointCar() {
  modelfile::Model desc = MendCar();
  desc.geometries[1] = Body(1, {-0.15f, -0.1f, 0}, {0.15f, 0.1f, 0.15f}, "vehiclespclights");
  desc.geometries[2] = Body(1, {-0.15f, -0.1f, 0}, {0.15f, 0.1f, 0.15f}, "lamp");
  return desc;
}

// A car whose one lamp, on "siren_l", shows a texture whose name holds a tab
// ("la<TAB>mp"): a name the page's picks must carry whole.
modelfile::Model TabbedCar() {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}, {"siren_l", 0, {-0.6f, 0, 1.2f}}};
  desc.geometries = {Body(4), Body(1, {-0.15f, -0.1f, 0}, {0.15f, 0.1f, 0.15f}, "la\tmp")};
  desc.atomics = {{0, 0}, {1, 1}};
  return desc;
}

// A car of a real car's size for the 3D view's benchmark: a body of 10,800
// triangles in 12 textured materials, each vertex with texture coordinates.
modelfile::Model BenchCar() {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}, {"siren_l", 0, {-0.5f, -0.3f, 1.2f}}, {"siren_r", 0, {0.5f, -0.3f, 1.2f}}};
  modelfile::Geometry body = Body(30);
  body.materials.clear();
  for (int m = 0; m < 12; ++m) body.materials.push_back({"paint" + std::to_string(m), ""});
  std::vector<modelfile::TexCoord> uvs;
  for (const modelfile::Vec3& v : body.vertices) uvs.push_back({v.x + v.z, v.y * 0.5f});
  body.texCoords = {uvs};
  for (std::size_t t = 0; t < body.triangles.size(); ++t) body.triangleMaterials.push_back(static_cast<std::uint16_t>(t * 12 / body.triangles.size()));
  desc.geometries = {body, Body(2, {-0.3f, -0.2f, 0}, {0.3f, 0.2f, 0.25f}, "vehiclespclights")};
  desc.atomics = {{0, 0}, {1, 1}, {2, 1}};
  return desc;
}

std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>> BenchTextures() {
  std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>> textures = {
      {"vehiclespclights", {110, 20, 20, 255}}, {"vehiclespclights_on", {255, 90, 90, 255}}};
  for (int m = 0; m < 12; ++m) {
    textures.push_back({"paint" + std::to_string(m), {static_cast<std::uint8_t>(40 + 17 * m), 120, static_cast<std::uint8_t>(220 - 15 * m), 255}});
  }
  return textures;
}

// A PC (Direct3D 9) dictionary whose textures carry pixels, as the game's
// do: the writer's plain dictionaries name their textures without any, which
// a mend cannot make the lit texture from.
std::string PcDictionary(const std::vector<std::string>& names) { return w::Serialize(w::PcDictionaryChunk(names)); }

// A PC dictionary of textures of one colour each (RGBA), for the 3D view:
// what the car shows can be told from them.
std::string SolidDictionary(const std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>>& textures) {
  w::Chunk dictionary = w::DictionaryChunk({});
  w::SetU32(dictionary.children.front().data, 0, static_cast<std::uint32_t>(textures.size()));
  for (const auto& [name, rgba] : textures) {
    modelfile::Image image{8, 8, {}};
    for (int i = 0; i < 64; ++i) image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
    w::Chunk native;
    native.headerless = true;
    native.data = std::get<std::string>(modelfile::NativeTextureChunk(
        std::get<std::string>(modelfile::WriteNativeTexture(modelfile::raster::kD3D9, name, "", 2, 0x11, image)),
        0x1803FFFF));
    dictionary.children.insert(dictionary.children.end() - 1, native);
  }
  return w::Serialize(dictionary);
}

// The car for the 3D view: its body, and a lamp box on each siren node, in
// the textures of ViewDictionary.
modelfile::Model ViewCar() {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}, {"siren_l", 0, {-0.5f, -0.3f, 1.2f}}, {"siren_r", 0, {0.5f, -0.3f, 1.2f}}};
  desc.geometries = {Body(6), Body(2, {-0.3f, -0.2f, 0}, {0.3f, 0.2f, 0.25f}, "vehiclespclights")};
  desc.atomics = {{0, 0}, {1, 1}, {2, 1}};
  return desc;
}
// The car for the Mend panel's thumbnails: the view's car, its lamps in "lamp".
modelfile::Model ThumbCar() {
  modelfile::Model desc = ViewCar();
  desc.geometries[1].materials = {{"lamp", ""}};
  return desc;
}

// The car for the paints: the view's car, its body in the game's primary paint colour.
modelfile::Model PaintCar() {
  modelfile::Model desc = ViewCar();
  desc.geometries[0].materials = {{"", "", {60, 255, 0, 255}}};
  return desc;
}

const std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>> kViewTextures = {
    {"body", {40, 160, 220, 255}}, {"vehiclespclights", {110, 20, 20, 255}}, {"vehiclespclights_on", {255, 90, 90, 255}}};
const std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>> kSharedTextures = {
    {"body", {200, 120, 40, 255}}, {"vehiclespclights_on", {255, 90, 90, 255}}};

// A car with no light node: a body alone.
modelfile::Model Plain() {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}};
  desc.geometries = {Body(2)};
  desc.atomics = {{0, 0}};
  return desc;
}

// The large car of the 3D view's bench: eight curved panels of 137 x 137
// quads (300,304 triangles), each with its own normals and coordinates, two
// panels to each of four textures.
modelfile::Model LargeCar() {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}, {"siren_l", 0, {-0.5f, -0.3f, 1.4f}}, {"siren_r", 0, {0.5f, -0.3f, 1.4f}}};
  constexpr int kQuads = 137;
  for (int panel = 0; panel < 8; ++panel) {
    modelfile::Geometry g;
    g.materials = {{"large" + std::to_string(panel / 2), ""}};
    std::vector<modelfile::TexCoord> uvs;
    for (int i = 0; i <= kQuads; ++i) {
      for (int j = 0; j <= kQuads; ++j) {
        // A strip of a squashed sphere, one eighth of it round the car.
        const float a = 3.14159265f * static_cast<float>(i) / kQuads;
        const float b = 2 * 3.14159265f * (static_cast<float>(panel) + static_cast<float>(j) / kQuads) / 8;
        const modelfile::Vec3 n{std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
        g.vertices.push_back({0.9f * n.x, 2.3f * n.y, 0.6f + 0.7f * n.z});
        g.normals.push_back(n);
        uvs.push_back({static_cast<float>(j) / kQuads, static_cast<float>(i) / kQuads});
      }
    }
    g.texCoords = {uvs};
    for (int i = 0; i < kQuads; ++i) {
      for (int j = 0; j < kQuads; ++j) {
        const auto at = [](int row, int column) { return static_cast<std::uint16_t>(row * (kQuads + 1) + column); };
        g.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        g.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
    g.triangleMaterials.assign(g.triangles.size(), 0);
    g.hasBinMesh = true;
    g.drawn = modelfile::ListTriangles(g);
    desc.geometries.push_back(std::move(g));
    desc.atomics.push_back({0, static_cast<std::uint32_t>(panel)});
  }
  desc.geometries.push_back(Body(2, {-0.3f, -0.2f, 0}, {0.3f, 0.2f, 0.25f}, "vehiclespclights"));
  desc.atomics.push_back({1, 8});
  desc.atomics.push_back({2, 8});
  return desc;
}

// A PC dictionary of the large car's four 4096 x 4096 DXT1 textures, each a
// checkerboard of two colours in 64-pixel squares with its whole mip chain,
// as the game's are stored, and the two light textures.
std::string LargeDictionary() {
  namespace raster = modelfile::raster;
  w::Chunk dictionary = w::DictionaryChunk({});
  w::SetU32(dictionary.children.front().data, 0, 6);
  const auto add = [&](const std::string& body) {
    w::Chunk native;
    native.headerless = true;
    native.data = std::get<std::string>(modelfile::NativeTextureChunk(body, 0x1803FFFF));
    dictionary.children.insert(dictionary.children.end() - 1, native);
  };
  constexpr std::uint32_t kSide = 4096;
  for (int t = 0; t < 4; ++t) {
    const modelfile::Image stub{4, 4, std::vector<std::uint8_t>(64, 255)};
    std::string body = std::get<std::string>(
        modelfile::WriteNativeTexture(raster::kD3D9, "large" + std::to_string(t), "", 2, 0x11, stub, 1));
    body.resize(raster::kHeaderBytes);
    constexpr int kLevels = 13;  // 4096 down to 1
    w::SetU32(body, 72, raster::kC565 | raster::kMipmaps);
    w::SetU32(body, 76, raster::kFourCCDXT1);
    w::SetU32(body, 80, kSide | kSide << 16);
    body[84] = 16;  // depth
    body[85] = kLevels;
    body[87] = static_cast<char>(raster::kFlagCompressed);
    // Each block one colour of 5:6:5, its four indices 0: a square's colour.
    const std::uint16_t colours[2] = {static_cast<std::uint16_t>(0x001F << (t * 3 % 11)), 0xFFE0};
    for (int level = 0; level < kLevels; ++level) {
      const std::uint32_t blocks = std::max<std::uint32_t>(1, (kSide >> level) / 4);
      w::PutU32(body, blocks * blocks * 8);
      for (std::uint32_t y = 0; y < blocks; ++y) {
        for (std::uint32_t x = 0; x < blocks; ++x) {
          const std::uint16_t c = colours[((x << level) / 16 + (y << level) / 16) % 2];
          const char block[8] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), static_cast<char>(c & 0xFF),
                                 static_cast<char>(c >> 8), 0, 0, 0, 0};
          body.append(block, 8);
        }
      }
    }
    add(body);
  }
  for (const auto& [name, rgba] : {std::pair{"vehiclespclights", std::array<std::uint8_t, 4>{110, 20, 20, 255}},
                                   std::pair{"vehiclespclights_on", std::array<std::uint8_t, 4>{255, 90, 90, 255}}}) {
    modelfile::Image image{8, 8, {}};
    for (int i = 0; i < 64; ++i) image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
    add(std::get<std::string>(modelfile::WriteNativeTexture(raster::kD3D9, name, "", 2, 0x11, image)));
  }
  return w::Serialize(dictionary);
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  file.close();
  if (!file) std::cerr << "write_fixtures: cannot write " << path << "\n";
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--large")) {
    std::cerr << "usage: kestrune_checker_fixtures FOLDER [--large]\n";
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  if (argc == 3) {
    // The large car alone, for the 3D view's bench: 300,304 triangles, four 4096 x 4096 textures.
    return Write(folder + "large.dff", w::WriteModel(LargeCar())) && Write(folder + "large.txd", LargeDictionary()) ? 0 : 1;
  }
  w::Chunk damaged = w::ModelChunk(Car());
  w::Chunk& geometry = damaged.Child(modelfile::chunk::kGeometryList).Child(modelfile::chunk::kGeometry, 1);
  geometry.size = 0xFFFFFFFF;
  geometry.marked = true;
  const std::string car = w::WriteModel(Car()), plain = w::WriteModel(Plain());
  const std::string lit = w::WriteDictionary({"body", "vehiclespclights", "vehiclespclights_on"});
  const std::string dark = w::WriteDictionary({"body", "vehiclespclights"});
  const std::string mend = w::WriteModel(MendCar()), mendDictionary = PcDictionary({"vehiclespclights"});
  std::vector<archive::writer::File> big = {{"police.dff", car}, {"police.txd", lit}, {"generic.txd", lit}};
  std::string bigList = "cars\n599, police, police, car\n";
  for (int i = 0; i < 40; ++i) {
    const std::string name = "civil" + std::to_string(10 + i);
    big.push_back({name + ".dff", plain});
    bigList += std::to_string(400 + i) + ", " + name + ", generic, car\n";
  }
  std::error_code error;
  std::filesystem::create_directories(folder + "pack/loose", error);
  std::filesystem::create_directories(folder + "pack/folder", error);
  std::filesystem::create_directories(folder + "pack/mendloose", error);
  std::filesystem::create_directories(folder + "pack/modded", error);
  const std::string mendArchive = archive::writer::WriteArchive({{"bullet.dff", plain},
                                                                 {"bullet.txd", lit},
                                                                 {"copcarla.dff", car},
                                                                 {"copcarla.txd", lit},
                                                                 {"mendcar.dff", mend},
                                                                 {"mendcar.txd", mendDictionary}});
  const std::string mendList = "cars\n541, bullet, bullet, car\n596, copcarla, copcarla, car\n597, mendcar, mendcar, car\n";
  const bool written =
      Write(folder + "car.dff", car) && Write(folder + "car.txd", lit) && Write(folder + "dark.txd", dark) &&
      Write(folder + "damaged.dff", w::Serialize(damaged)) && Write(folder + "mend.dff", mend) &&
      Write(folder + "mend.txd", mendDictionary) && Write(folder + "view.dff", w::WriteModel(ViewCar())) &&
      Write(folder + "view.txd", SolidDictionary(kViewTextures)) &&
      Write(folder + "view_lights.txd", SolidDictionary({kViewTextures[1], kViewTextures[2]})) &&
      Write(folder + "vehicle.txd", SolidDictionary(kSharedTextures)) &&
      Write(folder + "paint.dff", w::WriteModel(PaintCar())) &&
      Write(folder + "thumbs.dff", w::WriteModel(ThumbCar())) &&
      Write(folder + "thumbs.txd", SolidDictionary({{"body", {40, 160, 220, 255}},
                                                    {"lamp", {30, 200, 90, 255}},
                                                    {"vehiclespclights", {110, 20, 20, 255}},
                                                    {"vehiclespclights_on", {255, 90, 90, 255}}})) &&
      Write(folder + "view.txd", SolidDictionary(kViewTextures)) &&
      Write(folder + "point.dff", w::WriteModel(PointCar())) && Write(folder + "point.txd", mendDictionary) &&
      Write(folder + "bench.dff", w::WriteModel(BenchCar())) &&
      Write(folder + "bench.txd", SolidDictionary(BenchTextures())) &&
      Write(folder + "roof.dff", w::WriteModel(modelfile::tests::RoofBarCar())) &&
      Write(folder + "roof.txd", PcDictionary({"body", "vehiclegrunge256"})) &&
      Write(folder + "roof_large.dff", w::WriteModel(modelfile::tests::LargeRoofBarCar(100000))) &&
      Write(folder + "parts.dff", w::WriteModel(modelfile::tests::PartFramesCar())) &&
      Write(folder + "tabbed.dff", w::WriteModel(TabbedCar())) &&
      Write(folder + "tabbed.txd", PcDictionary({"body", "la\tmp", "vehiclespclights", "vehiclespclights_on"})) &&
      Write(folder + "parts.txd", w::Serialize(w::PcDictionaryChunk({"vehiclespclights", "vehiclespclights_on"}))) &&
      Write(folder + "pack/mend.img", mendArchive) && Write(folder + "pack/mend.ide", mendList + "end\n") &&
      Write(folder + "pack/modded/gta3.img", mendArchive) &&
      Write(folder + "pack/modded/vehicles.ide", mendList + "599, polcar, polcar, car\nend\n") &&
      Write(folder + "pack/modded/polcar.dff", car) && Write(folder + "pack/modded/polcar.txd", mendDictionary) &&
      Write(folder + "pack/modded/spare.txd", mendDictionary) && Write(folder + "pack/mendloose/mendcar.dff", mend) &&
      Write(folder + "pack/mendloose/mendcar.txd", mendDictionary) &&
      Write(folder + "pack/mendloose/taxi.dff", plain) && Write(folder + "pack/mendloose/taxi.txd", lit) &&
      Write(folder + "pack/gta3.img", archive::writer::WriteArchive({{"copcarla.dff", car},
                                                                     {"COPCARLA.TXD", lit},
                                                                     {"copcarsf.dff", car},
                                                                     {"copcarsf.txd", dark},
                                                                     {"bullet.dff", plain},
                                                                     {"bullet.txd", lit},
                                                                     {"copcarvg.dff", w::Serialize(damaged)},
                                                                     {"copcarvg.txd", lit},
                                                                     {"copcarru.dff", car}})) &&
      Write(folder + "pack/vehicles.ide",
            "# the cars of the test pack\ncars\n596, copcarla, copcarla, car\n597, copcarsf, copcarsf, car\n"
            "541, bullet, bullet, car\n598, copcarvg, copcarvg, car\n599, copcarru, copcarru, car\nend\n") &&
      Write(folder + "pack/big.img", archive::writer::WriteArchive(big)) &&
      Write(folder + "pack/big.ide", bigList + "end\n") && Write(folder + "pack/loose/bullet.dff", plain) &&
      Write(folder + "pack/loose/cop.dff", car) && Write(folder + "pack/loose/copcarla.dff", car) &&
      Write(folder + "pack/loose/cop.txd", lit) && Write(folder + "pack/folder/police.dff", car) &&
      Write(folder + "pack/folder/police.txd", lit) && Write(folder + "pack/folder/taxi.dff", plain) &&
      Write(folder + "pack/folder/taxi.txd", lit) && Write(folder + "pack/folder/readme.txt", "two cars\n");
  if (!written) return 1;
  std::printf("0x%llX\n", static_cast<unsigned long long>(w::MarkedOffset(damaged)));
  return 0;
}
