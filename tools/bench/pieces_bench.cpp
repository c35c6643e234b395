// The conversion's cost on a large car: a body of 100,000 triangles in one
// mesh, with a roof bar beside it in a material of its own. Timed: the
// model read and its pieces listed, then the mend that makes the bar's
// halves the left and right siren nodes, with its check of the mended car. Prints
// the times and fails above the limit.
#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

#include "lights/light_phases.hpp"
#include "mend/mend.hpp"
#include "modelfile/pieces.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"

namespace {

namespace w = modelfile::testing;

constexpr double kLimitSeconds = 0.2;
// The body has 225 x 225 = 50,625 vertices and the bar adds 6, so the last index, 50,630, still
// fits the 16-bit indices. At 255 quads a side the body alone would have 65,536 vertices and the
// bar's indices would wrap to 0.
constexpr int kGrid = 224;  // quads a side: 100,352 triangles

std::string LargeCar() {
  modelfile::Model model;
  model.frames = {{"car", -1}, {"chassis", 0, {0, 0, 0.5f}}};
  modelfile::Geometry body;
  body.materials = {{"body", "", {60, 255, 0, 255}}, {"vehiclegrunge256", "", {200, 200, 200, 255}}};
  body.texCoords.resize(1);
  // Grows the four vertex arrays together, so that one index means the same vertex in each of
  // them.
  const auto vertex = [&](float x, float y, float z) {
    body.vertices.push_back({x, y, z});
    body.normals.push_back({0, 0, 1});
    body.prelit.push_back({40, 40, 40, 255});
    body.texCoords[0].push_back({x, y});
  };
  for (int j = 0; j <= kGrid; ++j) {
    for (int i = 0; i <= kGrid; ++i) vertex(-2 + 4.0f * i / kGrid, -3 + 6.0f * j / kGrid, 0);
  }
  for (int j = 0; j < kGrid; ++j) {
    for (int i = 0; i < kGrid; ++i) {
      // Vertices lie row by row, one more a row than there are quads: at(0, 1) is 225.
      const auto at = [&](int x, int y) { return static_cast<std::uint16_t>(y * (kGrid + 1) + x); };
      body.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      body.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      body.triangleMaterials.insert(body.triangleMaterials.end(), {0, 0});
    }
  }
  // Taken before the bar's vertices are added, so it is the index of the first of them, 50,625.
  const auto base = static_cast<std::uint16_t>(body.vertices.size());
  for (const float x : {-1.0f, 0.0f, 1.0f}) {
    vertex(x, 0, 1);
    vertex(x, 0.5f, 1);
  }
  // The bar's vertices come in pairs, one pair for each x, so its two quads start at base and base
  // + 2 and share the pair at x = 0. That shared edge is where the left and right halves meet.
  for (std::uint16_t q = 0; q < 2; ++q) {
    const auto v = static_cast<std::uint16_t>(base + 2 * q);
    body.triangles.push_back({v, static_cast<std::uint16_t>(v + 2), static_cast<std::uint16_t>(v + 3)});
    body.triangles.push_back({v, static_cast<std::uint16_t>(v + 3), static_cast<std::uint16_t>(v + 1)});
    body.triangleMaterials.insert(body.triangleMaterials.end(), {1, 1});
  }
  body.hasBinMesh = true;
  // Listed once both the body and the bar are in, since it is derived from the finished triangles.
  body.drawn = modelfile::ListTriangles(body);
  model.geometries = {body};
  model.atomics = {{1, 0}};
  return w::WriteModel(model);
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string model = LargeCar();
  const std::string dictionary = w::Serialize(w::PcDictionaryChunk({"body", "vehiclegrunge256"}));
  // The car and its dictionary are built before the clock starts, so making them costs nothing in
  // the result.
  const auto start = std::chrono::steady_clock::now();
  const modelfile::ModelResult read = modelfile::ReadModel(model, "car.dff");
  const std::size_t pieces = modelfile::ListPieces(std::get<modelfile::Model>(read)).size();
  // Both times run from the same start, so the total below includes this one.
  const double listed = Since(start);
  mend::Choices choices;
  const char* left = lights::kSirenPositions[lights::kSirenLeft].first.name;
  const char* right = lights::kSirenPositions[lights::kSirenRight].first.name;
  choices.pieceNodes = {{left, {"chassis/1/0/left"}}, {right, {"chassis/1/0/right"}}};
  check::CheckOptions options;
  // The mended car is checked without a simulated drive, which keeps the drive out of the time.
  options.drive = false;
  const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", choices, options);
  const double total = Since(start);
  std::printf("pieces: %zu in %.3f s; pieces, conversion and check of the mended car: %.3f s (limit %.1f s)\n", pieces,
              listed, total, kLimitSeconds);
  // A mend that is not offered fails the bench however fast it was, as its time would not stand
  // for the whole work.
  if (!mended.Offered()) {
    for (const std::string& error : mended.errors) std::fprintf(stderr, "%s\n", error.c_str());
    std::fprintf(stderr, "pieces bench: the mended car is not offered\n");
    return 1;
  }
  return total <= kLimitSeconds ? 0 : 1;
}
