/*
 * Turns a line-based text description of a model's light nodes, textures and patterns into a
 * ModelDescription, and answers questions about one. ReadModelDescription loads the file and hands
 * its text to ParseModelDescription, which stops at the first bad line with a ModelError naming
 * file and line. SampleModel builds a description without any text. Positions stay out of the
 * description unless a line gives them, so callers get them through PositionOf, which falls back
 * on StandardPosition.
 */
#include "modelfile/text_model.hpp"

#include "text/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "lights/light_pattern.hpp"
#include "modelfile/light_nodes.hpp"

namespace preview {

namespace {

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

// Plain decimal: an optional sign, digits, an optional fraction. No exponent,
// no "inf" or "nan": a coordinate is something a modder reads off a model.
bool ParseCoordinate(std::string_view word, float& value) {
  // The sign is passed over here, so a second one, as in "--1", fails in the loop. "-.5" and "5."
  // are both accepted.
  std::size_t i = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < word.size(); ++i) {
    if (word[i] >= '0' && word[i] <= '9') {
      ++digits;
    } else if (word[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A lone sign or point has no digits and is refused here, as is the empty word. The 32
  // characters include sign and point.
  if (digits == 0 || word.size() > 32) return false;
  // The text is checked to be plain decimal, so only the decimal point
  // could vary with the locale; this program never sets one.
  const double parsed = std::strtod(std::string(word).c_str(), nullptr);
  // The range is checked on the double, before it is narrowed, and `value` keeps its old content
  // whenever false is returned.
  if (!(parsed >= -kMaxCoordinate && parsed <= kMaxCoordinate)) return false;
  value = static_cast<float>(parsed);
  return true;
}

// The stage a pattern keyword gives, "siren-pattern" 1 and "strobe-pattern3"
// 3; 0 for any other word.
int PatternStage(const std::string& keyword) {
  for (const std::string stem : {"siren-pattern", "strobe-pattern"}) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (keyword.rfind(stem, 0) != 0) continue;
    const std::string number = keyword.substr(stem.size());
    if (number.empty()) return 1;
    // One digit from 2 up to the highest stage is accepted. "siren-pattern1" gives 0 and ends as
    // an unknown keyword, so stage 1 has a single spelling and the check for repeated keywords
    // cannot be sidestepped.
    if (number.size() == 1 && number[0] >= '2' && number[0] <= '0' + static_cast<int>(lights::kMaxLightStages)) {
      return number[0] - '0';
    }
  }
  return 0;
}

std::string PartText(const char* part, const std::string& pattern) {
  return pattern.empty() ? std::string("default ") + part + "s" : std::string(part) + " pattern " + pattern;
}

}  // namespace

// `index` counts the stages present, not their numbers: with stages 1 and 3 given, index 1 is
// stage 3. It must not exceed laterStages.size(), as the access is unchecked. An empty pattern
// reads as "default sirens" or "default strobes".
std::string ModelDescription::StageText(std::size_t index) const {
  const std::string& siren = index == 0 ? sirenPattern : laterStages[index - 1].sirenPattern;
  const std::string& strobe = index == 0 ? strobePattern : laterStages[index - 1].strobePattern;
  return PartText("siren", siren) + ", " + PartText("strobe", strobe);
}

const std::vector<std::string>& LightNodeNames() {
  static const std::vector<std::string> names(modelfile::kLightNodeNames.begin(), modelfile::kLightNodeNames.end());
  return names;
}

ModelDescription ParseModelDescription(std::string_view text, const std::string& fileName) {
  static const std::vector<std::string> textures{lights::kLightTexture, lights::kLitTexture};
  ModelDescription model;
  model.name = std::string(text::BaseName(fileName));
  std::map<std::string, int> seenOnLine;  // "node x" / "texture x" -> line
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; then `end` is npos and the rest of the text is dropped,
    // which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = text::Words(line);
    if (words.empty()) continue;

    // Blank and comment lines have been counted too, so the number agrees with what an editor
    // shows.
    const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
    const std::string keyword(words[0]);
    if (const int stage = PatternStage(keyword); stage > 0) {
      const bool siren = keyword.rfind("siren-pattern", 0) == 0;
      std::string* pattern = siren ? &model.sirenPattern : &model.strobePattern;
      if (stage > 1) {
        // Stage lines may come in any order; the stages keep their numbers' order.
        auto later = std::find_if(model.laterStages.begin(), model.laterStages.end(),
                                  [stage](const ModelDescription::Stage& s) { return s.number >= stage; });
        // `later` is the first stage numbered `stage` or higher. An equal number is reused, so
        // siren-pattern3 and strobe-pattern3 fill one Stage; otherwise the new one goes in before
        // it, so a 2 read after a 3 lands ahead of the 3.
        if (later == model.laterStages.end() || later->number != stage) {
          later = model.laterStages.insert(later, ModelDescription::Stage{stage, {}, {}});
        }
        // Taken after the insertion, which may move the stages and would leave an earlier pointer
        // dangling.
        pattern = siren ? &later->sirenPattern : &later->strobePattern;
      }
      // emplace leaves an existing entry alone, so `seen` holds the line of the first use. Pattern
      // keywords contain no space and cannot clash with the "node x" keys.
      const auto [seen, fresh] = seenOnLine.emplace(keyword, lineNumber);
      if (!fresh) throw ModelError(where + keyword + " is already given on line " + std::to_string(seen->second));
      // The rest of the line is cut out by pointer distance, which relies on the words being views
      // into `line`. With "  siren-pattern2 ..." the phases start at 2 + 14 = 16, their spacing
      // untouched.
      const std::string_view phases = line.substr(static_cast<std::size_t>(words[0].data() - line.data()) + words[0].size());
      const lights::PatternKind kind = siren ? lights::PatternKind::Siren : lights::PatternKind::Strobe;
      const lights::PatternReading reading = lights::ReadPattern(phases, kind);
      if (!reading.Ok()) throw ModelError(where + keyword + ": " + lights::DescribeFault(reading, kind));
      *pattern = lights::PatternText(reading.pattern, kind);
      continue;
    }
    if (keyword != "node" && keyword != "texture") {
      throw ModelError(where + "unknown keyword '" + Printable(keyword) + "' (lines read 'node NAME' or 'texture NAME')");
    }
    const bool isNode = keyword == "node";
    // Two words, or five for a node with its position. "node NAME 1 2" has four and is refused
    // with "found 3", since the keyword is not counted.
    if (words.size() != 2 && !(isNode && words.size() == 5)) {
      throw ModelError(where + "expected one name after '" + keyword + "'" +
                       (isNode ? " (and its position X Y Z, if given)" : "") + ", found " +
                       std::to_string(words.size() - 1));
    }
    const std::string name(words[1]);
    if (!Known(isNode ? LightNodeNames() : textures, name)) {
      throw ModelError(where + "unknown " + keyword + " name '" + Printable(name) + "'");
    }
    const auto [seen, fresh] = seenOnLine.emplace(keyword + " " + name, lineNumber);
    if (!fresh) {
      throw ModelError(where + keyword + " '" + name + "' is already listed on line " + std::to_string(seen->second));
    }
    if (isNode && words.size() == 5) {
      modelfile::Vec3 at;
      float* const coordinates[] = {&at.x, &at.y, &at.z};
      for (std::size_t i = 0; i < 3; ++i) {
        if (!ParseCoordinate(words[2 + i], *coordinates[i])) {
          throw ModelError(where + "the position of '" + name + "' needs three numbers of metres from -100 to 100, " +
                           "such as -0.55 0.2 1.15; '" + Printable(words[2 + i]) + "' is not one");
        }
      }
      // Reached once all three coordinates have parsed, so a position is never stored in part.
      model.positions[name] = at;
    }
    if (isNode) {
      model.nodes.push_back(name);
    } else if (name == lights::kLightTexture) {
      model.offTexture = true;
    } else {
      model.onTexture = true;
    }
  }
  // Textures and patterns may be left out, but a description without a node is refused; an empty
  // file ends here too.
  if (model.nodes.empty()) {
    throw ModelError(fileName + ": no node listed (add lines such as 'node " +
                     lights::kSirenPositions[lights::kSirenLeft].first.name + "')");
  }
  return model;
}

ModelDescription ReadModelDescription(const std::string& path) {
  std::error_code error;
  // The error_code overloads report a failed lookup as false instead of throwing, so the caller
  // gets a ModelError with the path.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw ModelError(path + (std::filesystem::exists(path, error) ? ": not a file" : ": no such file"));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) throw ModelError(path + ": cannot be opened");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw ModelError(path + ": cannot be read");
  return ParseModelDescription(text, path);
}

// Lists all the known nodes and both textures, but no positions or patterns, so PositionOf gives
// the standard places and StageText the defaults.
ModelDescription SampleModel() {
  ModelDescription model;
  model.name = "sample model";
  model.nodes = LightNodeNames();
  model.offTexture = true;
  model.onTexture = true;
  return model;
}

modelfile::Vec3 StandardPosition(const std::string& node) {
  // Per position, left to right: the first siren names on the roof bar, the
  // second in the grille, the strobes at the headlights.
  static const std::map<std::string, modelfile::Vec3> places = [] {
    const float x[] = {-0.55f, 0.0f, 0.55f};
    const float grilleX[] = {-0.3f, 0.0f, 0.3f};
    const float strobeX[] = {-0.7f, 0.7f};
    std::map<std::string, modelfile::Vec3> all;
    // `p` indexes x and grilleX as well, so kSirenPositions may hold at most their three entries;
    // strobeX likewise limits kStrobePositions to two.
    for (std::size_t p = 0; p < lights::kSirenPositions.size(); ++p) {
      all[lights::kSirenPositions[p].first.name] = {x[p], -0.1f, 1.15f};
      all[lights::kSirenPositions[p].second.name] = {grilleX[p], 2.4f, 0.2f};
    }
    for (std::size_t p = 0; p < lights::kStrobePositions.size(); ++p) {
      all[lights::kStrobePositions[p].node.name] = {strobeX[p], 2.3f, 0.45f};
    }
    return all;
  }();
  // An unknown name gets a default Vec3, not an error.
  const auto found = places.find(node);
  return found == places.end() ? modelfile::Vec3{} : found->second;
}

modelfile::Vec3 PositionOf(const ModelDescription& model, const std::string& node) {
  const auto given = model.positions.find(node);
  return given == model.positions.end() ? StandardPosition(node) : given->second;
}

// Rows follow the order of LightNodeNames, whatever order the description lists its nodes in.
std::vector<std::string> TimelineRows(const ModelDescription& model) {
  std::vector<std::string> rows;
  for (const std::string& name : LightNodeNames()) {
    if (Known(model.nodes, name)) rows.push_back(name);
  }
  return rows;
}

}  // namespace preview
