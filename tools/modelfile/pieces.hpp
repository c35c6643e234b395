#pragma once
// Pieces of a car: the triangles of one material slot of one geometry that
// hang together through shared vertex positions (a seam that repeats a
// position with another normal or texture coordinate still joins). A piece is
// what a model maker points at to make a light of it: taken whole, or only
// its part left or right of the car's middle.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modelfile/model.hpp"

namespace modelfile {

struct Piece {
  std::uint32_t atomic = 0;    // index into Model::atomics, the one drawing it
  std::uint32_t frame = 0;     // that atomic's frame
  std::uint32_t geometry = 0;  // that atomic's geometry
  std::uint32_t slot = 0;      // index into Geometry::materials
  // Among the pieces of this frame's atomics in this slot, counted left to
  // right by their centres: the N of its id.
  std::uint32_t ordinal = 0;
  std::vector<std::uint32_t> triangles;  // indices into Geometry::drawn, ascending
  Vec3 centre{};                         // of its vertices' box, in the model
};

// Every piece of every atomic's geometry, by atomic, then slot, then ordinal.
std::vector<Piece> ListPieces(const Model& model);

// Which of a piece's triangles a choice takes: each triangle by the x of its
// centre in the model, left of the middle below 0.
enum class Side { kWhole, kLeft, kRight };
std::vector<std::uint32_t> SideTriangles(const Model& model, const Piece& piece, Side side);

// "FRAME/SLOT/N": the frame by its name, or "#INDEX" where the name is empty
// or another frame has it too.
std::string PieceId(const Model& model, const Piece& piece);

// The piece an id names, with "/left" or "/right" after it for one side;
// none for an id that names no piece.
struct PieceChoice {
  std::size_t piece = 0;  // index into ListPieces
  Side side = Side::kWhole;
};
std::optional<PieceChoice> FindPiece(const Model& model, const std::vector<Piece>& pieces, std::string_view id);

}  // namespace modelfile
