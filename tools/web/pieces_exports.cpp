// The checker page's list of a car's pieces, for a page that lets the model
// maker pick which become light nodes (given to kestrune_mend as "pieces"
// picks, the same ids the command line's --new-node takes). The car the page
// shows is listed as its check read it, not read again.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lights/light_phases.hpp"
#include "mend/pieces_mend.hpp"
#include "modelfile/pieces.hpp"
#include "modelfile/reader.hpp"
#include "text/text.hpp"
#include "verdict/verdict.hpp"
#include "web/module_text.hpp"
#include "web/shown_car.hpp"

namespace {

std::string answer;

// A coordinate as JSON: a damaged file's may be no finite number.
std::string Coordinate(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
  return text;
}

// The light nodes a stock car is converted to, in the order the page asks
// for them: each with its state ("absent": no frame of its name in any
// letter case; "empty": a frame of its exact name with no object; else
// "present") and, for the first two, the ids of the pieces to offer,
// likeliest first.
std::string NodesJson(const modelfile::Model& car) {
  text::JsonArray nodes;
  for (const char* node : lights::kFullLightBar) {
    const std::optional<std::uint32_t> frame = verdict::FirstFrameNamed(car, node);
    const bool named = frame || std::any_of(car.frames.begin(), car.frames.end(), [&](const modelfile::Frame& f) {
                         return text::Lower(f.name) == node;
                       });
    const bool objects = frame && std::any_of(car.atomics.begin(), car.atomics.end(),
                                              [&](const modelfile::Atomic& a) { return a.frame == *frame; });
    const char* state = !named ? "absent" : frame && !objects ? "empty" : "present";
    text::JsonObject one;
    one.Text("name", node).Text("state", state);
    one.Texts("likeliest", std::string_view(state) == "present" ? std::vector<std::string>{}
                                                                  : mend::LikeliestPieces(car, node));
    nodes.Add(one.Done());
  }
  return nodes.Done();
}

}  // namespace

extern "C" {

// The name ends in NUL; a model the last check read is taken as it read it.
// → {"errors": [lines], "pieces": [{"id", "atomic", "frame", "slot",
// "texture", "colour": [r, g, b, a], "triangles", "centre": [x, y, z]}], by
// atomic, slot and ordinal; "nodes": [{"name", "state", "likeliest": [ids]}]
// (NodesJson)}. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pieces(const char* model, std::size_t modelSize, const char* modelName) {
  try {
    const web::ShownCar& shown = web::Shown();
    std::optional<modelfile::ModelResult> read;
    const modelfile::Model* kept = nullptr;
    if (shown.car.Read() && shown.car.modelName == modelName && shown.car.modelBytes == std::string_view(model, modelSize)) {
      kept = &shown.car.model;
    } else {
      read = modelfile::ReadModel({model, modelSize}, modelName);
      if (const auto* error = std::get_if<modelfile::ReadError>(&*read)) {
        answer = web::JsonErrors(error->message);
        return answer.c_str();
      }
      kept = &std::get<modelfile::Model>(*read);
    }
    const modelfile::Model& car = *kept;
    text::JsonArray pieces;
    for (const modelfile::Piece& piece : modelfile::ListPieces(car)) {
      const modelfile::Material& material = car.geometries[piece.geometry].materials[piece.slot];
      text::JsonArray colour, centre;
      for (const int channel : {material.colour.r, material.colour.g, material.colour.b, material.colour.a}) {
        colour.Add(std::to_string(channel));
      }
      for (const float value : {piece.centre.x, piece.centre.y, piece.centre.z}) centre.Add(Coordinate(value));
      pieces.Add(text::JsonObject()
                     .Text("id", modelfile::PieceId(car, piece))
                     .Number("atomic", piece.atomic)
                     .Number("frame", piece.frame)
                     .Number("slot", piece.slot)
                     .Text("texture", material.texture)
                     .Raw("colour", colour.Done())
                     .Number("triangles", piece.triangles.size())
                     .Raw("centre", centre.Done())
                     .Done());
    }
    answer = text::JsonObject().Texts("errors", {}).Raw("pieces", pieces.Done()).Raw("nodes", NodesJson(car)).Done();
  } catch (const std::exception& e) {
    answer = web::JsonErrors(std::string("the pieces were not listed: ") + e.what());
  } catch (...) {
    answer = web::JsonErrors("the pieces were not listed");
  }
  return answer.c_str();
}

}  // extern "C"
