#pragma once
// Small text helpers every tool shares, written once: names compared the way
// the game compares them, quoting for messages, numbers for pages, pictures
// and messages, and the splitting of the game's and the tools' text files into
// words.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// ASCII letters lowered: the key under which the game matches names.
std::string Lower(std::string_view text);

// ASCII letters raised.
std::string Upper(std::string_view text);

// `text` in double quotes, as messages show a name.
std::string Quote(std::string_view text);

// The last path component, after the last '/' or '\'.
std::string_view BaseName(std::string_view path);

// The base name without its last extension.
std::string_view Stem(std::string_view path);

// In whole tenths, without printf ("12.5", "3", "-0.1"): the WebAssembly
// build formats floating point through software long doubles, and a car has
// tens of thousands of coordinates. Ties go to the even tenth, as printf's
// would; what is not a finite number is written 0.
std::string Tenths(double value);

// In upper-case hexadecimal after "0x" ("0x1A"), as messages show chunk
// types, offsets and format ids.
std::string Hex(std::uint64_t value);

// The words of a line, split at any byte of `separators`.
std::vector<std::string_view> Words(std::string_view line, std::string_view separators = " \t\r\v\f");

}  // namespace text
