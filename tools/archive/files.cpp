/*
 * Tells a file's kind from its name alone, never opening it, and gives each kind its fixed word.
 */
#include "archive/files.hpp"

#include "text/text.hpp"

namespace archive {

using text::BaseName;
using text::Lower;

Kind KindOf(std::string_view fileName) {
  const std::string_view base = BaseName(fileName);
  // Only the last dot of the base name counts: "a.dff.txd" is a dictionary, and a name ending in a
  // dot has an empty extension and is `other`.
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
  // With no default case, a compiler can warn when a new kind lacks its word here.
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

}  // namespace archive
