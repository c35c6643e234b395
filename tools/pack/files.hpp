#pragma once
// The kinds of file a pack check takes, told by name, and names compared the
// way the game compares them: without regard to letter case.

#include <string>
#include <string_view>

namespace pack {

enum class Kind { model, dictionary, archive, archiveDirectory, vehicleList, settings, other };

// By extension, in any letter case: .dff, .txd, .img, .dir, .ide, .ini.
// Any .ide is taken as a vehicle list; the game's is "vehicles.ide".
Kind KindOf(std::string_view fileName);

// The word for a kind, as the page's exports give it: "model", "dictionary",
// "archive", "archive directory", "vehicle list", "settings", "other".
const char* KindWord(Kind kind);

// ASCII letters lowered: the key under which names are matched.
std::string Lower(std::string_view text);

// The last path component, after the last '/' or '\'.
std::string_view BaseName(std::string_view path);

// The base name without its last extension.
std::string_view Stem(std::string_view path);

}  // namespace pack
