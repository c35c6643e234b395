#pragma once
// A drive's timeline drawn: as text for the terminal and as an SVG picture,
// with the colours each light node shows in every drawing of the drive. What
// is drawn (runs, transitions, stages, the summary) is read from the timeline
// by drive/timeline.hpp; only the drawing is here. Stream-free, so that the
// checker page's WebAssembly build can take it too.

#include <cstddef>
#include <string>

#include "drive/timeline.hpp"

namespace picture {

// Rows of '#' (lit) and '.' (dark), one column per frame, in blocks of at most
// `columns` frames, with an event row and a time axis.
std::string RenderText(const drive::Timeline& timeline, std::size_t columns = 60);

std::string RenderSvg(const drive::Timeline& timeline);

// Text made safe to stand in SVG or HTML, in an element or a quoted attribute.
std::string EscapeMarkup(const std::string& text);

// The colour a node shows when lit, as "#rrggbb": left red, centre amber,
// right blue, the two strobes apart so that their alternation shows.
const char* NodeColour(const std::string& node);

}  // namespace picture
