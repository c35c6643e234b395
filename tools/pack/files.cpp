/*
 * Sorts files by their extension and cuts and lowers names for matching; BaseName and Stem return
 * views into the caller's text, which must outlive them.
 */
#include "pack/files.hpp"

namespace pack {

// Only A to Z change, whatever the locale, so the bytes of accented letters match only when
// identical.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Stem(std::string_view path) {
  const std::string_view base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  // Only the last extension goes: "a.b.dff" gives "a.b". A leading dot starts no extension here,
  // so ".txd" stays whole, though KindOf still takes it for a dictionary.
  return dot == std::string_view::npos || dot == 0 ? base : base.substr(0, dot);
}

Kind KindOf(std::string_view fileName) {
  const std::string_view base = BaseName(fileName);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return Kind::other;
  const std::string extension = Lower(base.substr(dot + 1));
  if (extension == "dff") return Kind::model;
  if (extension == "txd") return Kind::dictionary;
  if (extension == "img") return Kind::archive;
  if (extension == "dir") return Kind::archiveDirectory;
  if (extension == "ide") return Kind::vehicleList;
  if (extension == "ini") return Kind::settings;
  return Kind::other;
}

const char* KindWord(Kind kind) {
  switch (kind) {
    case Kind::model: return "model";
    case Kind::dictionary: return "dictionary";
    case Kind::archive: return "archive";
    case Kind::archiveDirectory: return "archive directory";
    case Kind::vehicleList: return "vehicle list";
    case Kind::settings: return "settings";
    case Kind::other: break;
  }
  return "other";
}

}  // namespace pack
