#pragma once
// For the editors' fuzzer: random light nodes made from a model's pieces
// (modelfile/new_node.hpp). The pieces and their sides are picked by a hash
// of the input; a node takes pieces of one frame. The result either reads
// back, with every triangle drawn as many times in all as before with the
// same positions under the same frame, or the move is refused for a reason the move gives
// (a geometry it cannot carry whole); never for a result it made and could
// not read. Damage the reader read past stays: every damage of the input is
// found again on the same object (a copied Material or Atomic adds its own).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "modelfile/light_nodes.hpp"
#include "modelfile/new_node.hpp"
#include "modelfile/pieces.hpp"
#include "modelfile/reader.hpp"

namespace modelfile::fuzz {

// Every drawn triangle's corners as bits, with the frame that places them:
// a frame past `frames` (one the move made, a child of the pieces' frame
// with no transform of its own) counts as its parent. Compared so rather
// than in the model, since a damaged frame's non-finite matrix composed with
// the new frame's gives NaNs of other bits.
inline std::vector<std::array<std::uint32_t, 10>> DrawnPlaces(const Model& model, std::size_t frames) {
  std::vector<std::array<std::uint32_t, 10>> out;
  for (const Atomic& atomic : model.atomics) {
    const Geometry& geometry = model.geometries[atomic.geometry];
    std::uint32_t frame = atomic.frame;
    if (frame >= frames) frame = static_cast<std::uint32_t>(model.frames[frame].parent);
    for (const DrawnTriangle& t : geometry.drawn) {
      std::array<std::uint32_t, 10> bits{frame};
      for (int i = 0; i < 3; ++i) std::memcpy(&bits[1 + 3 * i], &geometry.vertices[t.vertices[i]], 12);
      out.push_back(bits);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What a damage is, but where it stands: the move shifts offsets.
inline std::vector<std::tuple<int, std::uint32_t, std::uint64_t, bool, bool, int, std::uint32_t, std::uint32_t>>
DamageKinds(const Model& model) {
  std::vector<std::tuple<int, std::uint32_t, std::uint64_t, bool, bool, int, std::uint32_t, std::uint32_t>> out;
  for (const Damage& d : model.damage) {
    out.emplace_back(static_cast<int>(d.kind), d.type, d.bytes, d.read, d.inExtension, static_cast<int>(d.owner),
                     d.index, d.geometry);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline void CheckNewNodes(std::string_view bytes, const Model& model) {
  const auto broken = [](const char* rule, const std::string& detail) {
    std::fprintf(stderr, "new node rule broken: %s %s\n", rule, detail.c_str());
    std::abort();
  };
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;

  const std::vector<Piece> pieces = ListPieces(model);
  std::vector<NewNode> nodes;
  std::vector<std::uint32_t> nodeFrames;
  std::size_t nextName = 0;
  for (std::size_t i = 0; i < pieces.size() && i < 64; ++i) {
    const unsigned pick = static_cast<unsigned>((hash >> (i % 16 * 4)) & 0xF);
    if (pick < 6) continue;
    const Side side = pick < 10 ? Side::kWhole : pick < 13 ? Side::kLeft : Side::kRight;
    const std::vector<std::uint32_t> taken = SideTriangles(model, pieces[i], side);
    if (taken.empty()) continue;
    // A node per frame, named by the next light node name the car lacks.
    auto at = std::find(nodeFrames.begin(), nodeFrames.end(), pieces[i].frame);
    if (at == nodeFrames.end()) {
      for (; nextName < kLightNodeNames.size(); ++nextName) {
        const std::string_view name = kLightNodeNames[nextName];
        if (std::none_of(model.frames.begin(), model.frames.end(), [&](const Frame& f) { return f.name == name; }))
          break;
      }
      if (nextName == kLightNodeNames.size()) break;
      NewNode node;
      node.name = std::string(kLightNodeNames[nextName++]);
      if (pick % 2 == 0) node.texture = lights::kLightTexture;
      if (pick % 3 == 0) node.swatch = NewNode::Swatch{{0.0f, 0.0f}, {0.125f, 0.125f}};
      nodes.push_back(node);
      nodeFrames.push_back(pieces[i].frame);
      at = nodeFrames.end() - 1;
    }
    NewNode& node = nodes[static_cast<std::size_t>(at - nodeFrames.begin())];
    auto same = std::find_if(node.taken.begin(), node.taken.end(),
                             [&](const NewNode::Taken& t) { return t.atomic == pieces[i].atomic; });
    if (same == node.taken.end()) {
      node.taken.push_back({pieces[i].atomic, {}});
      same = node.taken.end() - 1;
    }
    same->triangles.insert(same->triangles.end(), taken.begin(), taken.end());
  }

  const EditResult made = MakeNodes(bytes, "fuzz.dff", nodes);
  if (const auto* error = std::get_if<ReadError>(&made)) {
    for (const char* own : {"would not read back", "do not add up", "not laid out as it read"}) {
      if (error->message.find(own) != std::string::npos) broken("a move made a file it refused:", error->message);
    }
    return;
  }
  const std::string& out = std::get<std::string>(made);
  if (nodes.empty() && out != bytes) broken("no nodes changed the file", "");
  const ModelResult again = ReadModel(out, "fuzz.dff");
  if (const auto* error = std::get_if<ReadError>(&again)) broken("a moved model does not read:", error->message);
  if (DrawnPlaces(std::get<Model>(again), model.frames.size()) != DrawnPlaces(model, model.frames.size())) {
    broken("a move drew other triangles", "");
  }
  const auto before = DamageKinds(model), after = DamageKinds(std::get<Model>(again));
  if (!std::includes(after.begin(), after.end(), before.begin(), before.end())) broken("a move lost damaged bytes", "");
}

}  // namespace modelfile::fuzz
