#include "sample/sample_car.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "lights/light_phases.hpp"
#include "modelfile/model.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/writer.hpp"

namespace sample {

namespace {

using modelfile::Geometry;
using modelfile::Image;
using modelfile::Material;
using modelfile::Rgba;
using modelfile::Vec3;

constexpr const char* kBodyTexture = "sample_body";

// A part of a texture, as texture coordinates.
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 Unit(Vec3 a) {
  const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return length > 0 ? Vec3{a.x / length, a.y / length, a.z / length} : Vec3{0, 0, 1};
}

// A flat four-cornered face, corners counter-clockwise seen from outside,
// with its own vertices so that it is lit flat.
void Quad(Geometry& g, const Vec3 (&corners)[4], std::uint16_t material, UvRect uv) {
  const Vec3 a = Minus(corners[1], corners[0]), b = Minus(corners[2], corners[0]);
  const Vec3 normal = Unit({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
  const auto base = static_cast<std::uint16_t>(g.vertices.size());
  const modelfile::TexCoord uvs[4] = {{uv.u0, uv.v1}, {uv.u1, uv.v1}, {uv.u1, uv.v0}, {uv.u0, uv.v0}};
  for (int i = 0; i < 4; ++i) {
    g.vertices.push_back(corners[i]);
    g.normals.push_back(normal);
    g.texCoords[0].push_back(uvs[i]);
  }
  g.triangles.push_back({base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
  g.triangles.push_back({base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
  g.triangleMaterials.insert(g.triangleMaterials.end(), {material, material});
}

// A box whose top may be narrower than its bottom (a cabin); `sides` gives
// the material of the left and right faces, `others` the rest. The texture's
// top edge (v0) lies at the box's top.
struct Box {
  Vec3 low, high;
  float topInsetX = 0, topInsetFront = 0, topInsetBack = 0;
};
void AddBox(Geometry& g, const Box& box, std::uint16_t sides, std::uint16_t others, UvRect sideUv, UvRect otherUv) {
  const float x0 = box.low.x, x1 = box.high.x, y0 = box.low.y, y1 = box.high.y, z0 = box.low.z, z1 = box.high.z;
  const float tx0 = x0 + box.topInsetX, tx1 = x1 - box.topInsetX;
  const float ty0 = y0 + box.topInsetBack, ty1 = y1 - box.topInsetFront;
  const Vec3 b[4] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};    // bottom: back left, round
  const Vec3 t[4] = {{tx0, ty0, z1}, {tx1, ty0, z1}, {tx1, ty1, z1}, {tx0, ty1, z1}};  // top, the same order
  Quad(g, {b[1], b[2], t[2], t[1]}, sides, sideUv);      // right (+x)
  Quad(g, {b[3], b[0], t[0], t[3]}, sides, sideUv);      // left (-x)
  Quad(g, {b[2], b[3], t[3], t[2]}, others, otherUv);    // front (+y)
  Quad(g, {b[0], b[1], t[1], t[0]}, others, otherUv);    // back (-y)
  Quad(g, {t[0], t[1], t[2], t[3]}, others, otherUv);    // top
  Quad(g, {b[3], b[2], b[1], b[0]}, others, otherUv);    // bottom
}

Material Coloured(Rgba colour, std::string texture = "") {
  Material m;
  m.colour = colour;
  m.texture = std::move(texture);
  return m;
}

Geometry NewGeometry(std::vector<Material> materials) {
  Geometry g;
  g.materials = std::move(materials);
  g.texCoords.resize(1);
  return g;
}

// Every geometry carries the bin mesh the game draws from.
Geometry Finished(Geometry g) {
  g.hasBinMesh = true;
  g.drawn = modelfile::ListTriangles(g);
  return g;
}

// The body: the lower hull in the livery, the cabin's glass and its roof.
Geometry Body() {
  Geometry g = NewGeometry({Coloured({255, 255, 255, 255}, kBodyTexture), Coloured({70, 95, 120, 150})});
  const UvRect livery{0.02f, 0.02f, 0.98f, 0.98f}, white{0.1f, 0.04f, 0.3f, 0.16f};  // white: clear of the star
  AddBox(g, {{-0.9f, -2.3f, 0.32f}, {0.9f, 2.3f, 0.95f}}, 0, 0, livery, white);
  // The cabin: glass all round, the roof in the body's white.
  AddBox(g, {{-0.82f, -1.25f, 0.95f}, {0.82f, 0.85f, 1.42f}, 0.12f, 0.45f, 0.3f}, 1, 1, white, white);
  // The roof is the cabin's top face: the fifth of its six.
  const std::size_t roof = g.triangleMaterials.size() - 4;
  g.triangleMaterials[roof] = g.triangleMaterials[roof + 1] = 0;
  return Finished(g);
}

// One wheel round the x axis through its dummy: tyre and hub cap.
Geometry Wheel() {
  Geometry g = NewGeometry({Coloured({28, 28, 30, 255}), Coloured({175, 178, 182, 255})});
  constexpr int kSides = 12;
  constexpr float kRadius = 0.36f, kInner = -0.05f, kOuter = 0.13f;
  const auto at = [](int i, float x, float r) {
    const float a = 2 * 3.14159265f * static_cast<float>(i) / kSides;
    return Vec3{x, r * std::cos(a), r * std::sin(a)};
  };
  for (int i = 0; i < kSides; ++i) {
    Quad(g, {at(i, kInner, kRadius), at(i + 1, kInner, kRadius), at(i + 1, kOuter, kRadius), at(i, kOuter, kRadius)},
         0, {});
    // The outer face (+x: the right wheel's outside), as a fan of quads to the hub.
    Quad(g, {at(i, kOuter, kRadius), at(i + 1, kOuter, kRadius), at(i + 1, kOuter, 0.22f), at(i, kOuter, 0.22f)},
         0, {});
    Quad(g, {at(i, kOuter, 0.22f), at(i + 1, kOuter, 0.22f), at(i + 1, kOuter, 0), at(i, kOuter, 0)}, 1, {});
  }
  return Finished(g);
}

// The roof bar's dark base, on the chassis.
Geometry BarBase() {
  Geometry g = NewGeometry({Coloured({34, 34, 40, 255})});
  AddBox(g, {{-0.68f, -0.42f, 1.42f}, {0.68f, -0.02f, 1.5f}}, 0, 0, {}, {});
  return Finished(g);
}

// A lamp round its node's frame, in the light texture's part `uv`.
Geometry Lamp(Vec3 half, UvRect uv) {
  Geometry g = NewGeometry({Coloured({255, 255, 255, 255}, lights::kLightTexture)});
  AddBox(g, {{-half.x, -half.y, -half.z}, {half.x, half.y, half.z}}, 0, 0, uv, uv);
  return Finished(g);
}

// The livery: white above, a blue line, black below, a gold star on the doors.
Image BodyImage() {
  constexpr std::uint32_t kW = 128, kH = 64;
  Image image{kW, kH, std::vector<std::uint8_t>(kW * kH * 4, 255)};
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint8_t* p = &image.rgba[(y * kW + x) * 4];
      const float u = (static_cast<float>(x) + 0.5f) / kW, v = (static_cast<float>(y) + 0.5f) / kH;
      Rgba c{242, 242, 238, 255};
      if (v > 0.5f && v < 0.6f) c = {30, 60, 170, 255};
      if (v >= 0.6f) c = {22, 22, 26, 255};
      const float du = (u - 0.5f) * 2.0f, dv = v - 0.3f;  // the texture is twice as wide as tall
      if (du * du + dv * dv * 4.0f < 0.012f) c = {214, 170, 40, 255};
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return image;
}

// The light texture: a red lamp on the left half, a blue one on the right,
// each a glow that is brightest at its centre; `lit` makes them shine.
Image LightImage(bool lit) {
  constexpr std::uint32_t kW = 64, kH = 32;
  Image image{kW, kH, std::vector<std::uint8_t>(kW * kH * 4, 255)};
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint8_t* p = &image.rgba[(y * kW + x) * 4];
      const bool red = x < kW / 2;
      const float cx = red ? kW / 4.0f : 3 * kW / 4.0f, cy = kH / 2.0f;
      const float dx = (static_cast<float>(x) + 0.5f - cx) / (kW / 4.0f);
      const float dy = (static_cast<float>(y) + 0.5f - cy) / (kH / 2.0f);
      const float glow = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      const auto level = [](float f) { return static_cast<std::uint8_t>(std::lround(std::fmin(255.0f, f))); };
      if (lit) {
        const float hot = 90 * glow * glow;  // paler towards the centre, still red or blue
        p[0] = level(red ? 255 : 30 + hot), p[1] = level(25 + hot), p[2] = level(red ? 20 + hot : 255);
      } else {
        p[0] = level(red ? 95 + 40 * glow : 12), p[1] = level(12 + 10 * glow), p[2] = level(red ? 12 : 105 + 40 * glow);
      }
    }
  }
  return image;
}

std::string NativeTexture(const std::string& name, const Image& image) {
  modelfile::BytesResult body = modelfile::WriteNativeTexture(modelfile::raster::kD3D9, name, "", 2, 0x11, image);
  if (const auto* fault = std::get_if<modelfile::RasterError>(&body)) throw std::logic_error(fault->message);
  modelfile::BytesResult chunk = modelfile::NativeTextureChunk(std::get<std::string>(body), 0x1803FFFF);
  if (const auto* fault = std::get_if<modelfile::RasterError>(&chunk)) throw std::logic_error(fault->message);
  return std::get<std::string>(chunk);
}

std::string Dictionary() {
  namespace w = modelfile::writer;
  const std::vector<std::pair<std::string, Image>> textures = {
      {kBodyTexture, BodyImage()},
      {lights::kLightTexture, LightImage(false)},
      {lights::kLitTexture, LightImage(true)},
  };
  w::Chunk dictionary = w::DictionaryChunk({});
  w::SetU32(dictionary.children.front().data, 0, static_cast<std::uint32_t>(textures.size()));
  for (const auto& [name, image] : textures) {
    w::Chunk native;
    native.headerless = true;
    native.data = NativeTexture(name, image);
    dictionary.children.insert(dictionary.children.end() - 1, native);  // before the dictionary's Extension
  }
  return w::Serialize(dictionary);
}

modelfile::Model Model() {
  modelfile::Model m;
  const auto frame = [&m](std::string name, std::int32_t parent, Vec3 at) {
    modelfile::Frame f;
    f.name = std::move(name);
    f.parent = parent;
    f.position = at;
    m.frames.push_back(f);
    return static_cast<std::uint32_t>(m.frames.size() - 1);
  };
  const auto atomic = [&m](std::uint32_t onFrame, Geometry g) {
    m.atomics.push_back({onFrame, static_cast<std::uint32_t>(m.geometries.size())});
    m.geometries.push_back(std::move(g));
  };
  const std::uint32_t root = frame("sample", -1, {});
  const std::uint32_t dummy = frame("chassis_dummy", static_cast<std::int32_t>(root), {});
  const std::uint32_t chassis = frame("chassis", static_cast<std::int32_t>(dummy), {});
  atomic(chassis, Body());
  atomic(chassis, BarBase());
  // The wheel hangs under the front right dummy; the game puts it at the others too.
  const auto dummyOf = static_cast<std::int32_t>(dummy);
  const std::uint32_t rightFront = frame("wheel_rf_dummy", dummyOf, {0.8f, 1.45f, 0.36f});
  frame("wheel_lf_dummy", dummyOf, {-0.8f, 1.45f, 0.36f});
  frame("wheel_rb_dummy", dummyOf, {0.8f, -1.5f, 0.36f});
  frame("wheel_lb_dummy", dummyOf, {-0.8f, -1.5f, 0.36f});
  atomic(frame("wheel", static_cast<std::int32_t>(rightFront), {}), Wheel());
  // The roof bar's lamps (x is the car's right) and the strobes in the grille.
  const UvRect red{0.12f, 0.25f, 0.38f, 0.75f}, blue{0.62f, 0.25f, 0.88f, 0.75f}, both{0.1f, 0.3f, 0.9f, 0.7f};
  // The nodes in the full light bar's order: siren_l, siren_c, siren_r, strobelight_l, strobelight_r.
  const char* const* node = lights::kFullLightBar.data();
  atomic(frame(node[0], dummyOf, {-0.43f, -0.22f, 1.57f}), Lamp({0.2f, 0.15f, 0.07f}, red));
  atomic(frame(node[1], dummyOf, {0, -0.22f, 1.56f}), Lamp({0.2f, 0.12f, 0.06f}, both));
  atomic(frame(node[2], dummyOf, {0.43f, -0.22f, 1.57f}), Lamp({0.2f, 0.15f, 0.07f}, blue));
  atomic(frame(node[3], dummyOf, {-0.62f, 2.32f, 0.72f}), Lamp({0.14f, 0.03f, 0.06f}, red));
  atomic(frame(node[4], dummyOf, {0.62f, 2.32f, 0.72f}), Lamp({0.14f, 0.03f, 0.06f}, blue));
  return m;
}

}  // namespace

SampleFiles WriteSampleCar() { return {modelfile::writer::WriteModel(Model()), Dictionary()}; }

}  // namespace sample
