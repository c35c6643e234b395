#pragma once
// The kinds of file a pack check takes, told by name.

#include <string>
#include <string_view>

namespace archive {

enum class Kind { model, dictionary, archive, archiveDirectory, vehicleList, settings, other };

// By extension, in any letter case: .dff, .txd, .img, .dir, .ide, .ini.
// Any .ide is taken as a vehicle list; the game's is "vehicles.ide".
Kind KindOf(std::string_view fileName);

// The word for a kind, as the page's exports give it: "model", "dictionary",
// "archive", "archive directory", "vehicle list", "settings", "other".
const char* KindWord(Kind kind);

}  // namespace archive
