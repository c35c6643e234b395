/*
 * Turns a line-based description of a model's light nodes, textures and patterns into a
 * ModelDescription, or throws a ModelError that names the file and, where one line is at fault,
 * that line. The parser walks through views of the caller's text and copies only what it keeps or
 * reports. LightNodeNames, built from the light position tables, decides which node names are
 * accepted and also the order of the timeline rows. A model comes either from a file through
 * ReadModelDescription or, with every node, from SampleModel.
 */
#include "model_description.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "lights/light_pattern.hpp"

namespace preview {

namespace {

// A carriage return counts as blank, so files with Windows line ends read the same. The line feed
// is not listed because the parser has already cut the lines there.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words are views into `line`, not copies: they last only as long as its text, and their
// addresses tell where in the line they stand.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A binary file given by mistake must not fill the terminal with control bytes.
std::string Printable(std::string_view word) {
  std::string text(word);
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) c = '?';
  }
  return text;
}

bool Known(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string BaseName(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A path that ends in a separator has no file name; the whole path then serves as the name.
  return name.empty() ? path : name;
}

}  // namespace

// The first names of all siren positions come first, then their second names, then the strobes.
// The list is built on the first call and kept, so the reference stays valid.
const std::vector<std::string>& LightNodeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const auto& position : lights::kSirenPositions) all.push_back(position.first.name);
    for (const auto& position : lights::kSirenPositions) all.push_back(position.second.name);
    for (const auto& position : lights::kStrobePositions) all.push_back(position.node.name);
    return all;
  }();
  return names;
}

ModelDescription ParseModelDescription(std::string_view text, const std::string& fileName) {
  static const std::vector<std::string> textures{kOffTextureName, kOnTextureName};
  ModelDescription model;
  model.name = BaseName(fileName);
  std::map<std::string, int> seenOnLine;  // "node x" / "texture x" -> line
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed takes all that is left, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A '#' starts a comment anywhere in a line, so "node siren_l # left" leaves two words.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;

    const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
    const std::string keyword(words[0]);
    if (keyword == "siren-pattern" || keyword == "strobe-pattern") {
      const bool siren = keyword == "siren-pattern";
      std::string& pattern = siren ? model.sirenPattern : model.strobePattern;
      // A pattern is stored under its bare keyword, which cannot clash with the node and texture
      // keys, as those contain a space.
      const auto [seen, fresh] = seenOnLine.emplace(keyword, lineNumber);
      if (!fresh) throw ModelError(where + keyword + " is already given on line " + std::to_string(seen->second));
      // Takes all that follows the keyword, blanks included, by the keyword's offset in the line.
      // In "  siren-pattern l100" that is 2 + 13 = 15, which leaves " l100" for ReadPattern.
      const std::string_view phases = line.substr(static_cast<std::size_t>(words[0].data() - line.data()) + words[0].size());
      const lights::PatternKind kind = siren ? lights::PatternKind::Siren : lights::PatternKind::Strobe;
      const lights::PatternReading reading = lights::ReadPattern(phases, kind);
      if (!reading.Ok()) throw ModelError(where + keyword + ": " + lights::DescribeFault(reading, kind));
      // Kept as PatternText writes the reading, not as it was typed.
      pattern = lights::PatternText(reading.pattern, kind);
      continue;
    }
    if (keyword != "node" && keyword != "texture") {
      throw ModelError(where + "unknown keyword '" + Printable(keyword) + "' (lines read 'node NAME' or 'texture NAME')");
    }
    // Exactly one name is allowed: "node" alone reports 0 found, "node a b" reports 2.
    if (words.size() != 2) {
      throw ModelError(where + "expected one name after '" + keyword + "', found " + std::to_string(words.size() - 1));
    }
    const std::string name(words[1]);
    const bool isNode = keyword == "node";
    if (!Known(isNode ? LightNodeNames() : textures, name)) {
      throw ModelError(where + "unknown " + keyword + " name '" + Printable(name) + "'");
    }
    // emplace leaves an existing entry alone, so on a repeat seen->second is still the line of the
    // first listing.
    const auto [seen, fresh] = seenOnLine.emplace(keyword + " " + name, lineNumber);
    if (!fresh) {
      throw ModelError(where + keyword + " '" + name + "' is already listed on line " + std::to_string(seen->second));
    }
    if (isNode) {
      model.nodes.push_back(name);
    } else if (name == kOffTextureName) {
      model.offTexture = true;
    } else {
      model.onTexture = true;
    }
  }
  // Textures and patterns alone do not make a model. No single line is at fault, so the message
  // names only the file.
  if (model.nodes.empty()) throw ModelError(fileName + ": no node listed (add lines such as 'node siren_l')");
  return model;
}

ModelDescription ReadModelDescription(const std::string& path) {
  std::error_code error;
  // The overloads with an error code do not throw, so a missing path or a folder ends in a
  // ModelError as well.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw ModelError(path + (std::filesystem::exists(path, error) ? ": not a file" : ": no such file"));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) throw ModelError(path + ": cannot be opened");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw ModelError(path + ": cannot be read");
  return ParseModelDescription(text, path);
}

// Both patterns keep the defaults of ModelDescription.
ModelDescription SampleModel() {
  ModelDescription model;
  model.name = "sample model";
  model.nodes = LightNodeNames();
  model.offTexture = true;
  model.onTexture = true;
  return model;
}

std::vector<std::string> TimelineRows(const ModelDescription& model) {
  std::vector<std::string> rows;
  // Walks the known names rather than the model's, so the rows do not depend on the order in the
  // file: listing siren_r before siren_l still puts siren_l first.
  for (const std::string& name : LightNodeNames()) {
    if (Known(model.nodes, name)) rows.push_back(name);
  }
  return rows;
}

}  // namespace preview
