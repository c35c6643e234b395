#pragma once
// Light nodes from pieces of a car: the mend's side of the move that the
// formats' layer makes (modelfile/new_node.hpp). The model maker names the
// pieces (by their ids, "FRAME/SLOT/N", a side after them) that become a
// node, and the node's colour; the mend gives the moved materials the light
// texture, sets their texture coordinates into the colour's swatch where it
// draws the light textures itself, and whitens a colour that would hide the
// lit texture. It also holds the car's own parts to the rule that they are
// never renamed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mend/light_texture.hpp"
#include "modelfile/model.hpp"

namespace mend {

// The pieces that become one light node.
struct PiecesNode {
  std::string node;
  std::vector<std::string> pieces;  // ids, each as "FRAME/SLOT/N", "…/left" or "…/right"
};

// The ids in a list of them separated by commas, as the command line and
// the page give them.
std::vector<std::string> PieceIdsOf(std::string_view list);

// Left nodes red, right ones blue, the centre and the strobes white.
LightColour DefaultColour(std::string_view node);

// One node made: its colour and the triangles moved into it.
struct MadeNode {
  LightColour colour = LightColour::kWhite;
  std::size_t triangles = 0;
};

struct PiecesMended {
  std::vector<std::string> errors;  // when any, nothing was made
  std::string model;                // the model's bytes with the nodes made
  std::vector<MadeNode> made;       // per node, in the order asked
};

// The nodes made in the model's bytes. Where the mend draws the light
// textures (the dictionary has neither), the moved texture coordinates go
// into the node colour's swatch; else the model maker's are kept.
PiecesMended MakePieceNodes(std::string_view modelBytes, std::string_view modelName, const modelfile::Model& model,
                            bool drawsLightTextures, const std::vector<PiecesNode>& nodes,
                            const std::vector<std::pair<std::string, LightColour>>& colours);

// Why the frame may not become the light node `node` by a rename, with the
// command that makes a new node instead; "" when it may.
std::string RenameRefusal(const modelfile::Model& model, std::uint32_t frame, std::string_view node);

// The ids of the pieces to offer for the light node `node`, likeliest first:
// those whose texture is named like a lamp's, then those on the node's side
// of the car's middle.
std::vector<std::string> LikeliestPieces(const modelfile::Model& model, std::string_view node);

// "chassis/1/0 red 4 triangles …": one line per piece, for --pieces.
std::vector<std::string> PieceLines(const modelfile::Model& model);

}  // namespace mend
