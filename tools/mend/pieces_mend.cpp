/*
 * Turns chosen pieces of a car's model into light nodes, and ranks and lists the pieces there are
 * to choose from. MakePieceNodes resolves each request against one list of the model's pieces,
 * gathers triangles, colours and texture settings into modelfile::NewNode records, and hands those
 * to modelfile::MakeNodes in a single edit. Errors are collected along the way, and one is enough
 * for the model's bytes to come back as given. LikeliestPieces and PieceLines walk the same kind
 * of list to suggest or print ids, and PieceIdsOf splits ids out of comma-separated text.
 */
#include "mend/pieces_mend.hpp"
#include "mend/words.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <variant>

#include "lights/light_phases.hpp"
#include "modelfile/material_colour.hpp"
#include "modelfile/new_node.hpp"
#include "modelfile/part_frames.hpp"
#include "modelfile/pieces.hpp"
#include "text/text.hpp"
#include "verdict/node_id.hpp"

namespace mend {

namespace {

using text::Quote;

// Names are compared whole and by letter case, so "Siren_L" does not count as "siren_l".
bool IsLightNode(std::string_view name) {
  return std::any_of(verdict::kNodes.begin(), verdict::kNodes.end(),
                     [&](const verdict::NodeId& id) { return id.Name() == name; });
}

std::string Number(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(value));
  return buffer;
}

std::string ColourWords(const modelfile::Rgba& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

}  // namespace

// `comma` is the end of the current id, or the end of the list when find returns npos. Empty ids
// are dropped: "a,,b" gives "a" and "b", and an empty list gives none. Spaces and repeats are
// kept.
std::vector<std::string> PieceIdsOf(std::string_view list) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) ids.emplace_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

// A node belongs to a siren position by either of its two names, and the position's letter picks
// the colour. The centre matches neither letter and falls through to white, as does a name at no
// position, such as a strobe's.
LightColour DefaultColour(std::string_view node) {
  for (const lights::SirenPosition& position : lights::kSirenPositions) {
    if (node != position.first.name && node != position.second.name) continue;
    if (position.letter == lights::kSirenPositions[lights::kSirenLeft].letter) return LightColour::kRed;
    if (position.letter == lights::kSirenPositions[lights::kSirenRight].letter) return LightColour::kBlue;
  }
  return LightColour::kWhite;
}

PiecesMended MakePieceNodes(std::string_view modelBytes, std::string_view modelName, const modelfile::Model& model,
                            bool drawsLightTextures, const std::vector<PiecesNode>& nodes,
                            const std::vector<std::pair<std::string, LightColour>>& colours) {
  PiecesMended result;
  result.model = std::string(modelBytes);
  // Checked before the early return below, so a colour without pieces is an error even when no
  // node is asked for.
  for (const auto& given : colours) {
    const std::string& node = given.first;
    const bool made = std::any_of(nodes.begin(), nodes.end(), [&](const PiecesNode& n) { return n.node == node; });
    if (!made) result.errors.push_back("a colour is given to " + Quote(node) + ", which is made from no pieces");
  }
  if (nodes.empty()) return result;
  // FindPiece answers with an index into this very list, so all the lookups below share it.
  const std::vector<modelfile::Piece> pieces = modelfile::ListPieces(model);
  std::vector<modelfile::NewNode> made;
  for (const PiecesNode& wanted : nodes) {
    if (!IsLightNode(wanted.node)) {
      result.errors.push_back(Quote(wanted.node) + " is not a light node's name");
      // The loop goes on after a bad node or piece, so one run can report several errors.
      continue;
    }
    modelfile::NewNode node;
    node.name = wanted.node;
    // A frame of the node's name with no objects takes the pieces.
    for (std::uint32_t f = 0; f < model.frames.size(); ++f) {
      if (model.frames[f].name != wanted.node) continue;
      const bool objects = std::any_of(model.atomics.begin(), model.atomics.end(),
                                       [&](const modelfile::Atomic& a) { return a.frame == f; });
      if (objects) {
        result.errors.push_back(std::string(modelName) + " has a frame " + Quote(wanted.node) +
                                " with objects already; its pieces cannot become that node");
      } else {
        node.frame = f;
      }
      // Only the first frame of that name counts; with none, `node.frame` keeps its default.
      break;
    }
    LightColour colour = DefaultColour(wanted.node);
    // A node given two colours keeps the last.
    for (const auto& [name, given] : colours) {
      if (name == wanted.node) colour = given;
    }
    // One node may draw on several atomics. The map groups its triangles by atomic and yields the
    // groups in ascending order.
    std::map<std::uint32_t, std::vector<std::uint32_t>> byAtomic;
    for (const std::string& id : wanted.pieces) {
      const std::optional<modelfile::PieceChoice> choice = modelfile::FindPiece(model, pieces, id);
      if (!choice) {
        result.errors.push_back(std::string(modelName) + " has no piece " + Quote(id) + " (--pieces lists them)");
        continue;
      }
      const modelfile::Piece& piece = pieces[choice->piece];
      const std::vector<std::uint32_t> taken = modelfile::SideTriangles(model, piece, choice->side);
      if (taken.empty()) {
        result.errors.push_back("the piece " + Quote(id) + " has no triangles on that side");
        continue;
      }
      std::vector<std::uint32_t>& into = byAtomic[piece.atomic];
      into.insert(into.end(), taken.begin(), taken.end());
      const modelfile::Material& material = model.geometries[piece.geometry].materials[piece.slot];
      // Two halves of a piece share one material, so a geometry and slot already listed is not
      // added again.
      const bool listed = std::any_of(node.colours.begin(), node.colours.end(), [&](const auto& c) {
        return c.geometry == piece.geometry && c.slot == piece.slot;
      });
      // The game multiplies the lit texture by the material's colour.
      if (!listed && modelfile::HidesTexture(material.colour)) {
        // Alpha stays: 255,0,175 with alpha 200 becomes 255,255,255 with alpha 200.
        node.colours.push_back({piece.geometry, piece.slot, {255, 255, 255, material.colour.a}});
      }
    }
    for (auto& [atomic, triangles] : byAtomic) {
      // Asking for a piece and also for its left half names some triangles twice. std::unique
      // drops only equal neighbours, hence the sort first; each triangle is then moved and counted
      // once.
      std::sort(triangles.begin(), triangles.end());
      triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());
      node.taken.push_back({atomic, std::move(triangles)});
    }
    node.texture = lights::kLightTexture;
    if (drawsLightTextures) {
      const SwatchBox box = SwatchOf(colour);
      node.swatch = modelfile::NewNode::Swatch{{box.u0, box.v0}, {box.u1, box.v1}};
    }
    std::size_t count = 0;
    for (const auto& taken : node.taken) count += taken.triangles.size();
    result.made.push_back({colour, count});
    made.push_back(std::move(node));
  }
  // `result.model` still holds the bytes copied at the start, so clearing `made` is all it takes
  // to report that nothing was done.
  if (!result.errors.empty()) {
    result.made.clear();
    return result;
  }
  modelfile::EditResult written = modelfile::MakeNodes(modelBytes, modelName, made);
  // The edit itself may fail. Its message is then the one error, as the list was empty up to here.
  if (const auto* error = std::get_if<modelfile::ReadError>(&written)) {
    result.errors.push_back(error->message);
    result.made.clear();
    return result;
  }
  result.model = std::get<std::string>(std::move(written));
  return result;
}

// `frame` has to be a valid index, since a refusal quotes that frame's name.
std::string RenameRefusal(const modelfile::Model& model, std::uint32_t frame, std::string_view node) {
  const std::string_view reason = modelfile::PartFrameReason(model, frame);
  if (reason.empty()) return {};
  return RenameRefusedWords(model.frames[frame].name, reason, node);
}

std::vector<std::string> LikeliestPieces(const modelfile::Model& model, std::string_view node) {
  const LightColour side = DefaultColour(node);
  std::vector<std::pair<int, std::string>> ranked;
  for (const modelfile::Piece& piece : modelfile::ListPieces(model)) {
    // Another light node's pieces light with it already.
    if (IsLightNode(model.frames[piece.frame].name)) continue;
    const std::string texture = text::Lower(model.geometries[piece.geometry].materials[piece.slot].texture);
    // Each word found in the texture's name adds 4 and the node's side adds 2, so the side alone
    // never outranks a word: "sirenlight" on the matching side scores 4 + 4 + 2 = 10. Nodes that
    // are white by default get no side score.
    int score = 0;
    for (const char* word : {"light", "lamp", "siren", "strobe", "beacon"}) {
      if (texture.find(word) != std::string::npos) score += 4;
    }
    const float x = piece.centre.x;
    if ((side == LightColour::kRed && x < 0) || (side == LightColour::kBlue && x > 0)) score += 2;
    ranked.emplace_back(-score, modelfile::PieceId(model, piece));
  }
  // Scores are stored negated, so ascending order puts the highest first. Only scores are compared
  // and the sort is stable, so ties keep the order of ListPieces.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> ids;
  for (auto& [score, id] : ranked) ids.push_back(std::move(id));
  return ids;
}

std::vector<std::string> PieceLines(const modelfile::Model& model) {
  std::vector<std::string> lines;
  for (const modelfile::Piece& piece : modelfile::ListPieces(model)) {
    const modelfile::Material& material = model.geometries[piece.geometry].materials[piece.slot];
    const std::size_t count = piece.triangles.size();
    // Texture names are quoted and the word untextured is not, so a texture of that name still
    // reads differently.
    lines.push_back(modelfile::PieceId(model, piece) + "  " +
                    (material.texture.empty() ? std::string("untextured") : Quote(material.texture)) + "  colour " +
                    ColourWords(material.colour) + "  " + std::to_string(count) + " triangle" +
                    (count == 1 ? "" : "s") + "  centre " + Number(piece.centre.x) + " " + Number(piece.centre.y) +
                    " " + Number(piece.centre.z));
  }
  return lines;
}

}  // namespace mend
