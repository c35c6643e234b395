#pragma once
// The frames the game's vehicles find their parts by: the one list every
// tool reads before it renames a frame. A frame on this list is the car's
// body, a wheel, a door, a light position or a dummy the game places
// something at; renaming it loses that part in the game. Names are matched
// without regard to letter case, as the game matches them.

#include <string_view>

#include "modelfile/model.hpp"

namespace modelfile {

// Why the frame is one of the car's own parts; "" when it serves nothing
// else and may be renamed.
std::string_view PartFrameReason(const Model& model, std::uint32_t frame);

// The same for a frame's name alone (the root frame is known only by its
// place in a model).
std::string_view PartNameReason(std::string_view name);

}  // namespace modelfile
