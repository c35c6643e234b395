#pragma once
// Light nodes made from pieces of a car (modelfile/pieces.hpp): the chosen
// triangles move out of their geometry into a new one, drawn by a new atomic
// under the node's frame. The node's frame is new, a child of the pieces'
// frame with no transform of its own, so it moves, opens and hides with that
// part; or a frame of that name that has no objects yet.
//
// The new geometry holds exactly the moved triangles and the vertices they
// use, with every per-vertex array the source has (positions, normals, each
// texture-coordinate set, prelit and night colours), the materials they are
// drawn in copied whole with their extensions, a bin mesh and a bounding
// sphere of its own. The new atomic copies the source atomic with its flags
// and extensions. The source loses only those triangles, from its triangle
// list and its bin mesh; every other byte of the file stays. A geometry the
// move cannot carry whole is refused with the reason, and nothing is written.
// Made through the places the reader notes, as the editor's splices are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modelfile/edit.hpp"
#include "modelfile/model.hpp"

namespace modelfile {

struct NewNode {
  std::string name;
  // An existing frame of that name with no objects to put the node's
  // objects under; none for a new frame.
  std::optional<std::uint32_t> frame;
  // Per source atomic, the triangles (indices into its geometry's `drawn`)
  // that move. Every atomic of a node is on one frame.
  struct Taken {
    std::uint32_t atomic = 0;
    std::vector<std::uint32_t> triangles;
  };
  std::vector<Taken> taken;
  // The moved materials' texture, where it is to change.
  std::optional<std::string> texture;
  // The moved materials whose colour changes, by their source slot.
  struct SlotColour {
    std::uint32_t geometry = 0;
    std::uint32_t slot = 0;
    Rgba colour{};
  };
  std::vector<SlotColour> colours;
  // Where the first texture-coordinate set of the moved vertices is set: the
  // box they span goes into [low, high]. None keeps them.
  struct Swatch {
    TexCoord low, high;
  };
  std::optional<Swatch> swatch;
};

// The file with the nodes made, or why nothing was made. Read back and held
// to the counts before it is given: each source geometry draws as many
// triangles fewer as moved, each new one as many as moved into it. No nodes
// give the very same bytes.
EditResult MakeNodes(std::string_view bytes, std::string_view displayName, const std::vector<NewNode>& nodes);

}  // namespace modelfile
