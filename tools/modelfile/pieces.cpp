/*
 * Splits each atomic's geometry into pieces, the groups of triangles in one material slot that
 * connect through shared corner positions, and gives each an id it can be found by. ListPieces
 * collects them atomic by atomic, numbers them within their frame and slot, and then puts the list
 * in its final order. PieceId writes frame, slot and ordinal as text, and FindPiece builds that
 * text for the listed pieces until one matches. Triangles are held throughout as indices into the
 * geometry's drawn list.
 */
#include "modelfile/pieces.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

namespace modelfile {

namespace {

// A position as bits, so that equal positions meet in a sort; the two zeros
// are one position.
std::array<std::uint32_t, 3> Bits(const Vec3& p) {
  std::array<std::uint32_t, 3> bits{};
  const float values[3] = {p.x == 0 ? 0.0f : p.x, p.y == 0 ? 0.0f : p.y, p.z == 0 ? 0.0f : p.z};
  std::memcpy(bits.data(), values, sizeof bits);
  return bits;
}

// Per vertex, the first vertex at the same position.
std::vector<std::uint32_t> SharedPositions(const Geometry& geometry) {
  const std::size_t count = geometry.vertices.size();
  std::vector<std::array<std::uint32_t, 3>> bits(count);
  for (std::size_t v = 0; v < count; ++v) bits[v] = Bits(geometry.vertices[v]);
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  // Comparing bits instead of floats keeps the order strict even for NaN, and the index breaks
  // ties so that the lowest vertex leads each run of equal positions.
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return bits[a] != bits[b] ? bits[a] < bits[b] : a < b; });
  std::vector<std::uint32_t> first(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each later vertex of a run copies the answer of the one before it: with vertices 2, 5 and 7
    // at one position, all three get 2.
    first[order[i]] = i > 0 && bits[order[i]] == bits[order[i - 1]] ? first[order[i - 1]] : order[i];
  }
  return first;
}

std::uint32_t Root(std::vector<std::uint32_t>& parent, std::uint32_t v) {
  while (parent[v] != v) {
    // Points v at its grandparent on the way up, which shortens the chain for later lookups
    // without changing any root.
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

Vec3 TriangleCentre(const Geometry& geometry, const Placement& placement, const DrawnTriangle& triangle) {
  Vec3 sum{};
  for (const std::uint16_t v : triangle.vertices) {
    const Vec3 p = placement.Apply(geometry.vertices[v]);
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
  }
  return {sum.x / 3, sum.y / 3, sum.z / 3};
}

// The pieces of one atomic's geometry, slot by slot.
void AtomicPieces(const Model& model, const std::vector<Placement>& placements, std::uint32_t atomic,
                  std::vector<Piece>& out) {
  const Atomic& a = model.atomics[atomic];
  const Geometry& geometry = model.geometries[a.geometry];
  if (geometry.drawn.empty()) return;
  const std::vector<std::uint32_t> shared = SharedPositions(geometry);
  std::vector<std::uint32_t> parent(geometry.vertices.size());
  std::iota(parent.begin(), parent.end(), 0u);
  // Triangles of different slots never join, so one forest serves them all
  // as long as each slot's triangles are joined only among themselves: the
  // roots are kept per slot.
  std::map<std::uint32_t, std::vector<std::uint32_t>> bySlot;
  for (std::uint32_t t = 0; t < geometry.drawn.size(); ++t) bySlot[geometry.drawn[t].material].push_back(t);
  const Placement& placement = placements[a.frame];
  for (const auto& [slot, triangles] : bySlot) {
    for (const std::uint32_t t : triangles) {
      // Clears the joins an earlier slot left on these positions. It has to finish for the whole
      // slot before the joining starts, or it would undo joins just made.
      for (const std::uint16_t v : geometry.drawn[t].vertices) parent[shared[v]] = shared[v];
    }
    for (const std::uint32_t t : triangles) {
      const auto& v = geometry.drawn[t].vertices;
      const std::uint32_t r0 = Root(parent, shared[v[0]]);
      for (int i = 1; i < 3; ++i) {
        const std::uint32_t r = Root(parent, shared[v[i]]);
        // The other root is hung under r0, so r0 is still a root for the third corner and need not
        // be looked up again.
        if (r != r0) parent[r] = r0;
      }
    }
    std::map<std::uint32_t, std::size_t> pieceOf;  // root -> index into out
    for (const std::uint32_t t : triangles) {
      // Any corner would do, since the loop above has joined all three.
      const std::uint32_t root = Root(parent, shared[geometry.drawn[t].vertices[0]]);
      // The index counts from the start of out, which already holds the pieces of earlier slots
      // and atomics; for a root already seen, emplace keeps the first index.
      const auto [at, fresh] = pieceOf.emplace(root, out.size());
      if (fresh) out.push_back({atomic, a.frame, a.geometry, slot, 0, {}, {}});
      out[at->second].triangles.push_back(t);
    }
    for (const auto& [root, index] : pieceOf) {
      Piece& piece = out[index];
      Vec3 low = placement.Apply(geometry.vertices[geometry.drawn[piece.triangles.front()].vertices[0]]);
      Vec3 high = low;
      for (const std::uint32_t t : piece.triangles) {
        for (const std::uint16_t v : geometry.drawn[t].vertices) {
          const Vec3 p = placement.Apply(geometry.vertices[v]);
          low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
          high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
      }
      // The middle of the placed bounding box, not the mean of the corners, so closely set
      // vertices do not pull it: x values 0, 0 and 4 give 2.
      piece.centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    }
  }
}

}  // namespace

std::vector<Piece> ListPieces(const Model& model) {
  const std::vector<Placement> placements = Placements(model);
  std::vector<Piece> pieces;
  for (std::uint32_t a = 0; a < model.atomics.size(); ++a) AtomicPieces(model, placements, a, pieces);
  // N counts a frame's pieces of one slot left to right, whichever of the
  // frame's atomics draws them.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < pieces.size(); ++i) groups[{pieces[i].frame, pieces[i].slot}].push_back(i);
  for (auto& [key, members] : groups) {
    // Orders by x, then y, then z; pieces with equal centres keep the order they were found in.
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      const Vec3& p = pieces[a].centre;
      const Vec3& q = pieces[b].centre;
      return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z);
    });
    for (std::uint32_t n = 0; n < members.size(); ++n) pieces[members[n]].ordinal = n;
  }
  // Must come after the numbering, because the groups hold indices into the unsorted list. With
  // atomics 0 and 1 on one frame, each with a slot 2 piece, at x 0.5 and -0.5, atomic 0's piece
  // has ordinal 1 yet is listed first.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    return std::tie(a.atomic, a.slot, a.ordinal) < std::tie(b.atomic, b.slot, b.ordinal);
  });
  return pieces;
}

std::vector<std::uint32_t> SideTriangles(const Model& model, const Piece& piece, Side side) {
  if (side == Side::kWhole) return piece.triangles;
  const Geometry& geometry = model.geometries[piece.geometry];
  const std::vector<Placement> placements = Placements(model);
  std::vector<std::uint32_t> taken;
  for (const std::uint32_t t : piece.triangles) {
    // Each triangle goes whole to one side by its placed centre, and a centre at exactly 0 counts
    // as right. Left and right together give back the piece with no overlap, and either can be
    // empty.
    const bool left = TriangleCentre(geometry, placements[piece.frame], geometry.drawn[t]).x < 0;
    if (left == (side == Side::kLeft)) taken.push_back(t);
  }
  return taken;
}

std::string PieceId(const Model& model, const Piece& piece) {
  const std::string& name = model.frames[piece.frame].name;
  // The name is used only if exactly one frame has it, compared with letter case; otherwise the
  // frame's index stands in, so slot 1, ordinal 0 of unnamed frame 4 is "#4/1/0".
  const bool unique = !name.empty() && std::count_if(model.frames.begin(), model.frames.end(),
                                                     [&](const Frame& f) { return f.name == name; }) == 1;
  return (unique ? name : "#" + std::to_string(piece.frame)) + "/" + std::to_string(piece.slot) + "/" +
         std::to_string(piece.ordinal);
}

std::optional<PieceChoice> FindPiece(const Model& model, const std::vector<Piece>& pieces, std::string_view id) {
  PieceChoice choice;
  for (const auto& [suffix, side] :
       {std::pair<std::string_view, Side>{"/left", Side::kLeft}, {"/right", Side::kRight}}) {
    // "boot/2/0/left" sets the left side and goes on as "boot/2/0". An id that is nothing but the
    // suffix is not cut.
    if (id.size() > suffix.size() && id.substr(id.size() - suffix.size()) == suffix) {
      id.remove_suffix(suffix.size());
      choice.side = side;
      break;
    }
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (PieceId(model, pieces[i]) == id) {
      // An index into the list passed in, so it holds only for that list in that order.
      choice.piece = i;
      return choice;
    }
  }
  return std::nullopt;
}

}  // namespace modelfile
