#pragma once
// The tests' car with a lamp inside its body mesh: the chassis mesh holds the
// body (slot 0, a paint key's colour) and, in slot 1, a roof bar of one piece
// across the middle (its two quads repeat the positions at x = 0 as vertices
// of their own) and a seat; the left door draws the seats' texture too. Every
// vertex has a normal, a prelit colour and texture coordinates.

#include <array>
#include <cstddef>
#include <cstdint>

#include "modelfile/model.hpp"

namespace modelfile::tests {

// A quad of two triangles from four new vertices, in slot `slot`.
inline void Quad(Geometry& g, std::array<Vec3, 4> corners, std::uint16_t slot) {
  const auto base = static_cast<std::uint16_t>(g.vertices.size());
  if (g.texCoords.empty()) g.texCoords.resize(1);
  for (const Vec3& c : corners) {
    g.vertices.push_back(c);
    g.normals.push_back({0, 0, 1});
    g.prelit.push_back({static_cast<std::uint8_t>(g.vertices.size()), 20, 30, 255});
    g.texCoords[0].push_back({c.x * 0.25f + 0.5f, c.y * 0.25f});
  }
  g.triangles.push_back({base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
  g.triangles.push_back({base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
  g.triangleMaterials.insert(g.triangleMaterials.end(), {slot, slot});
}

// Frames: "car" (the root), "chassis" lifted 0.5, "door_lf" under it.
inline Model RoofBarCar(bool strips = false) {
  Model m;
  m.frames = {{"car", -1}, {"chassis", 0, {0, 0, 0.5f}}, {"door_lf", 1, {-1, 0, 0}}};
  Geometry body;
  body.materials = {{"body", "", {60, 255, 0, 255}}, {"vehiclegrunge256", "", {200, 200, 200, 255}}};
  Quad(body, {Vec3{-2, -3, 0}, {2, -3, 0}, {2, 3, 0}, {-2, 3, 0}}, 0);
  Quad(body, {Vec3{-1, 0, 1}, {0, 0, 1}, {0, 0.5f, 1}, {-1, 0.5f, 1}}, 1);
  Quad(body, {Vec3{0, 0, 1}, {1, 0, 1}, {1, 0.5f, 1}, {0, 0.5f, 1}}, 1);
  Quad(body, {Vec3{0.5f, 1, 0.2f}, {0.8f, 1, 0.2f}, {0.8f, 1.3f, 0.2f}, {0.5f, 1.3f, 0.2f}}, 1);
  body.hasBinMesh = true;
  body.binMeshStrips = strips;
  body.drawn = ListTriangles(body);
  Geometry door;
  door.materials = {{"vehiclegrunge256", "", {255, 255, 255, 255}}};
  Quad(door, {Vec3{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, 0);
  door.hasBinMesh = true;
  door.drawn = ListTriangles(door);
  m.geometries = {body, door};
  m.atomics = {{1, 0}, {2, 1}};
  return m;
}

// The same car with its body a grid of at least `triangles` triangles (in
// one piece, its vertices shared), for the conversion's benchmarks.
inline Model LargeRoofBarCar(std::uint32_t triangles) {
  Model m = RoofBarCar();
  Geometry& body = m.geometries[0];
  Geometry grid;
  grid.materials = body.materials;
  grid.texCoords.resize(1);
  const std::uint32_t across = 250, along = (triangles / 2 + across - 1) / across;
  for (std::uint32_t j = 0; j <= along; ++j) {
    for (std::uint32_t i = 0; i <= across; ++i) {
      const Vec3 at{-2 + 4.0f * i / across, -3 + 6.0f * j / along, 0};
      grid.vertices.push_back(at);
      grid.normals.push_back({0, 0, 1});
      grid.prelit.push_back({40, 20, 30, 255});
      grid.texCoords[0].push_back({at.x * 0.25f + 0.5f, at.y * 0.25f});
    }
  }
  for (std::uint32_t j = 0; j < along; ++j) {
    for (std::uint32_t i = 0; i < across; ++i) {
      const auto v = static_cast<std::uint16_t>(j * (across + 1) + i);
      const auto up = static_cast<std::uint16_t>(v + across + 1);
      grid.triangles.push_back({v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(up + 1)});
      grid.triangles.push_back({v, static_cast<std::uint16_t>(up + 1), up});
      grid.triangleMaterials.insert(grid.triangleMaterials.end(), {0, 0});
    }
  }
  // The bar and the seat after the grid, as in the small car.
  for (std::size_t t = 2; t < body.triangles.size(); ++t) {
    std::array<std::uint16_t, 3> corners{};
    for (int c = 0; c < 3; ++c) {
      const std::uint16_t v = body.triangles[t][static_cast<std::size_t>(c)];
      grid.vertices.push_back(body.vertices[v]);
      grid.normals.push_back(body.normals[v]);
      grid.prelit.push_back(body.prelit[v]);
      grid.texCoords[0].push_back(body.texCoords[0][v]);
      corners[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(grid.vertices.size() - 1);
    }
    grid.triangles.push_back(corners);
    grid.triangleMaterials.push_back(body.triangleMaterials[t]);
  }
  grid.hasBinMesh = true;
  grid.drawn = ListTriangles(grid);
  body = grid;
  return m;
}

}  // namespace modelfile::tests
