#pragma once
// The model maker's picks as the page sends them, for the single car's mend
// and the pack's alike: "node<TAB>NODE<TAB>FRAME" (the frame's index) and
// "texture<TAB>NODE:TEXTURE<TAB>NEW" lines, a name's tab, line end, comma or
// "%" written as "%" and two hex digits.

#include <string_view>

#include "mend/mend.hpp"

namespace web {

mend::Choices PickedChoices(std::string_view picks);

}  // namespace web
