/*
 * Turns a few lines of text into a ModelDescription and derives from it what the drive and preview
 * use. The parser makes one strict pass and throws ModelError at the first mistake, so a
 * description it returns has known, unrepeated names and at least one node. From such a
 * description, or the built-in sample, the other functions build a model file and dictionary,
 * settings keys and stage captions without changing it. Positions not given are filled in on
 * lookup, not while parsing. The only state kept between calls is a few constant tables, built on
 * first use.
 */
#include "drive/text_model.hpp"

#include "text/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "lights/light_pattern.hpp"
#include "modelfile/light_nodes.hpp"
#include "modelfile/writer.hpp"

namespace drive {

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

// The match is exact and case-sensitive: "Siren_L" is not known.
bool Known(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Plain decimal: an optional sign, digits, an optional fraction. No exponent,
// no "inf" or "nan": a coordinate is something a modder reads off a model.
bool ParseCoordinate(std::string_view word, float& value) {
  // Steps over one sign. A second sign reaches the loop and is refused there, as is a second
  // decimal point.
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
  // Without a digit, words such as "-" or "." would get this far and strtod would read them as 0.
  // The length limit of 32 characters includes sign and point.
  if (digits == 0 || word.size() > 32) return false;
  // The text is checked to be plain decimal, so only the decimal point
  // could vary with the locale; this program never sets one.
  const double parsed = std::strtod(std::string(word).c_str(), nullptr);
  // Both limits are allowed: 100 passes and 100.5 does not. On failure `value` is left untouched.
  if (!(parsed >= -kMaxCoordinate && parsed <= kMaxCoordinate)) return false;
  value = static_cast<float>(parsed);
  return true;
}

// The stage a pattern keyword gives, "siren-pattern" 1 and "strobe-pattern3"
// 3; 0 for any other word.
int PatternStage(const std::string& keyword) {
  for (const std::string stem : {"siren-pattern", "strobe-pattern"}) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (keyword.rfind(stem, 0) != 0) continue;
    const std::string number = keyword.substr(stem.size());
    if (number.empty()) return 1;
    // One digit from 2 up to the highest stage is accepted. "siren-pattern1" and "siren-pattern10"
    // therefore give 0, and the parser reports them as unknown keywords. Comparing characters like
    // this holds for a maximum of up to 9.
    if (number.size() == 1 && number[0] >= '2' && number[0] <= '0' + static_cast<int>(lights::kMaxLightStages)) {
      return number[0] - '0';
    }
  }
  return 0;
}

namespace w = modelfile::writer;

using Outline = std::vector<std::pair<float, float>>;  // (x, y), convex, in order around

// A closed solid between two outlines of as many corners: `lower` at height
// `z0`, `upper` at `z1`.
void AddSolid(modelfile::Geometry& body, const Outline& lower, float z0, const Outline& upper, float z1) {
  // The new corners go behind those already in the mesh, so each triangle index is shifted by this
  // base. Indices have 16 bits; the standard car uses 72 vertices.
  const auto base = static_cast<std::uint16_t>(body.vertices.size());
  // The count comes from `lower` alone, so `upper` must have as many corners, in matching order:
  // corner i of `lower` is vertex i and its partner is n + i.
  const auto n = static_cast<std::uint16_t>(lower.size());
  for (const auto& [x, y] : lower) body.vertices.push_back({x, y, z0});
  for (const auto& [x, y] : upper) body.vertices.push_back({x, y, z1});
  const auto at = [base](int i) { return static_cast<std::uint16_t>(base + i); };
  // Each end is a fan from its first corner, n - 2 triangles, which covers the outline only if it
  // is convex. Eight corners give six triangles per end.
  for (int i = 1; i + 1 < n; ++i) {
    body.triangles.push_back({at(0), at(i), at(i + 1)});
    body.triangles.push_back({at(n), at(n + i), at(n + i + 1)});
  }
  for (int i = 0; i < n; ++i) {
    // The side after the last corner closes back to the first: with n = 4, i = 3 gives j = 0. Each
    // side is a quad split along the diagonal from i to n + j.
    const int j = (i + 1) % n;
    body.triangles.push_back({at(i), at(j), at(n + j)});
    body.triangles.push_back({at(i), at(n + j), at(n + i)});
  }
}

// The corners go around the edge, as AddSolid needs; listing them row by row would make the sides
// cross.
Outline Rectangle(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

void AddBox(modelfile::Geometry& body, modelfile::Vec3 low, modelfile::Vec3 high) {
  // Using one outline for both ends makes the sides upright.
  const Outline r = Rectangle(low.x, low.y, high.x, high.y);
  AddSolid(body, r, low.z, r, high.z);
}

// The standard car: a saloon of 4.9 by 1.9 metres, body with cut corners, a
// cabin narrowing to its roof, four wheels and two mirrors; untextured.
modelfile::Geometry StandardBody() {
  modelfile::Geometry body;
  body.materials = {{"", ""}};
  // `w` is half the width, and `cut` is taken off both ways at each corner: 0.95 and 0.3 start the
  // outline at (-0.65, -2.45). It always has eight corners, so two of them can be joined by
  // AddSolid.
  const auto outline = [](float w, float cut) {
    return Outline{{-w + cut, -2.45f}, {w - cut, -2.45f}, {w, -2.45f + cut}, {w, 2.45f - cut},
                   {w - cut, 2.45f},   {-w + cut, 2.45f}, {-w, 2.45f - cut}, {-w, -2.45f + cut}};
  };
  AddSolid(body, outline(0.95f, 0.3f), -0.25f, outline(0.9f, 0.3f), 0.55f);
  // The cabin stands on the body's top at 0.55 and ends at 1.1, just under the standard light
  // bar's height of 1.15.
  AddSolid(body, Rectangle(-0.88f, -1.55f, 0.88f, 0.85f), 0.55f, Rectangle(-0.68f, -1.25f, 0.68f, 0.35f), 1.1f);
  for (const float side : {-1.0f, 1.0f}) {
    for (const float axle : {-1.5f, 1.5f}) {
      // Each side spells out its own x range so that the low corner stays below the high one: 0.78
      // to 1.0 on the right, -1.0 to -0.78 on the left. Multiplying one range by `side` would swap
      // its ends on the left.
      AddBox(body, {side > 0 ? 0.78f : -1.0f, axle - 0.35f, -0.5f}, {side > 0 ? 1.0f : -0.78f, axle + 0.35f, 0.15f});
    }
    // Outside the axle loop, so there is one mirror per side.
    AddBox(body, {side > 0 ? 0.88f : -1.08f, 0.75f, 0.6f}, {side > 0 ? 1.08f : -0.88f, 0.9f, 0.75f});
  }
  return body;
}

std::string PartText(const char* part, const std::string& pattern) {
  // For "siren", an empty pattern gives "default sirens" and "l200 r200" gives "siren pattern l200
  // r200".
  return pattern.empty() ? std::string("default ") + part + "s" : std::string(part) + " pattern " + pattern;
}

}  // namespace

// `index` must be below StageCount(); it is not checked. The first stage lives in the
// description's own fields, so later ones are found at index - 1.
std::string ModelDescription::StageText(std::size_t index) const {
  const std::string& siren = index == 0 ? sirenPattern : laterStages[index - 1].sirenPattern;
  const std::string& strobe = index == 0 ? strobePattern : laterStages[index - 1].strobePattern;
  return PartText("siren", siren) + ", " + PartText("strobe", strobe);
}

const std::vector<std::string>& LightNodeNames() {
  // Built on the first call and kept, so the returned reference stays valid and callers may hold
  // on to it.
  static const std::vector<std::string> names(modelfile::kLightNodeNames.begin(), modelfile::kLightNodeNames.end());
  return names;
}

ModelDescription ParseModelDescription(std::string_view text, const std::string& fileName) {
  static const std::vector<std::string> textures{lights::kLightTexture, lights::kLitTexture};
  ModelDescription model;
  model.name = std::string(text::BaseName(fileName));
  // Pattern lines are entered under the keyword alone; those keys hold no blank and so cannot
  // clash with "node x".
  std::map<std::string, int> seenOnLine;  // "node x" / "texture x" -> line
  int lineNumber = 0;
  while (!text.empty()) {
    // Counted before blank lines are skipped, so the numbers in messages match the file.
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline. npos + 1 would wrap to 0, nothing would be removed and
    // the loop would not end, so that case takes all the rest.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Without a '#', find gives npos and the line stays whole. Cutting before the split keeps
    // comment words out of the word count.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = text::Words(line);
    if (words.empty()) continue;

    const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
    const std::string keyword(words[0]);
    // Pattern lines are dealt with first and end in `continue`, because their number of words is
    // free while the checks below expect a fixed one.
    if (const int stage = PatternStage(keyword); stage > 0) {
      const bool siren = keyword.rfind("siren-pattern", 0) == 0;
      std::string* pattern = siren ? &model.sirenPattern : &model.strobePattern;
      if (stage > 1) {
        // Stage lines may come in any order; the stages keep their numbers' order.
        auto later = std::find_if(model.laterStages.begin(), model.laterStages.end(),
                                  [stage](const ModelDescription::Stage& s) { return s.number >= stage; });
        // `later` is the first stage with this number or a higher one. With stage 4 present, stage
        // 2 is inserted ahead of it; a second line for stage 4 finds the existing entry. The
        // insertion may move the elements, so `later` takes the iterator it returns.
        if (later == model.laterStages.end() || later->number != stage) {
          later = model.laterStages.insert(later, ModelDescription::Stage{stage, {}, {}});
        }
        // This pointer into the vector holds until the next insertion, which can come only with a
        // later line.
        pattern = siren ? &later->sirenPattern : &later->strobePattern;
      }
      // emplace leaves an existing entry alone, so for a repeat `seen` still gives the first
      // line's number.
      const auto [seen, fresh] = seenOnLine.emplace(keyword, lineNumber);
      if (!fresh) throw ModelError(where + keyword + " is already given on line " + std::to_string(seen->second));
      // The first word is a view into `line`, so the distance between their data pointers is its
      // offset. What follows the keyword is passed on unsplit, blanks included.
      const std::string_view phases = line.substr(static_cast<std::size_t>(words[0].data() - line.data()) + words[0].size());
      const lights::PatternKind kind = siren ? lights::PatternKind::Siren : lights::PatternKind::Strobe;
      const lights::PatternReading reading = lights::ReadPattern(phases, kind);
      // The reading is checked before its pattern is used. The pattern is then stored in its
      // normal spelling, which turns l050 into l50.
      if (!reading.Ok()) throw ModelError(where + keyword + ": " + lights::DescribeFault(reading, kind));
      *pattern = lights::PatternText(reading.pattern, kind);
      continue;
    }
    if (keyword != "node" && keyword != "texture") {
      throw ModelError(where + "unknown keyword '" + Printable(keyword) + "' (lines read 'node NAME' or 'texture NAME')");
    }
    const bool isNode = keyword == "node";
    // A node line has two words, or five with X Y Z; a texture line has two. The message counts
    // the words after the keyword.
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
        // The pointers let one loop fill x, y and z in the order written. A bad word throws before
        // `at` is stored, and the message quotes the first one at fault.
        if (!ParseCoordinate(words[2 + i], *coordinates[i])) {
          throw ModelError(where + "the position of '" + name + "' needs three numbers of metres from -100 to 100, " +
                           "such as -0.55 0.2 1.15; '" + Printable(words[2 + i]) + "' is not one");
        }
      }
      model.positions[name] = at;
    }
    if (isNode) {
      model.nodes.push_back(name);
    } else if (name == lights::kLightTexture) {
      model.offTexture = true;
    } else {
      // The name was checked against the two textures above, so this can only be the lit one.
      model.onTexture = true;
    }
  }
  // Checked after the loop, so an empty text, which never enters it, is refused here too.
  if (model.nodes.empty()) {
    throw ModelError(fileName + ": no node listed (add lines such as 'node " +
                     lights::kSirenPositions[lights::kSirenLeft].first.name + "')");
  }
  return model;
}

ModelDescription SampleModel() {
  ModelDescription model;
  model.name = "sample model";
  // No positions or patterns are set, so each node takes its standard place and the stage captions
  // read as defaults.
  model.nodes = LightNodeNames();
  model.offTexture = true;
  model.onTexture = true;
  return model;
}

modelfile::Vec3 StandardPosition(const std::string& node) {
  // Per position, left to right: the first siren names on the roof bar, the
  // second in the grille, the strobes at the headlights.
  static const std::map<std::string, modelfile::Vec3> places = [] {
    // Each array has one entry per position in the lights tables, and the loops run over those
    // tables: a position added there needs a value here, or the index runs past the end.
    const float x[] = {-0.55f, 0.0f, 0.55f};
    const float grilleX[] = {-0.3f, 0.0f, 0.3f};
    const float strobeX[] = {-0.7f, 0.7f};
    std::map<std::string, modelfile::Vec3> all;
    for (std::size_t p = 0; p < lights::kSirenPositions.size(); ++p) {
      all[lights::kSirenPositions[p].first.name] = {x[p], -0.1f, 1.15f};
      all[lights::kSirenPositions[p].second.name] = {grilleX[p], 2.4f, 0.2f};
    }
    for (std::size_t p = 0; p < lights::kStrobePositions.size(); ++p) {
      all[lights::kStrobePositions[p].node.name] = {strobeX[p], 2.3f, 0.45f};
    }
    return all;
  }();
  const auto found = places.find(node);
  // A name that is not a light node gives a default Vec3 rather than an error; names from the
  // parser have already been checked.
  return found == places.end() ? modelfile::Vec3{} : found->second;
}

modelfile::Vec3 PositionOf(const ModelDescription& model, const std::string& node) {
  const auto given = model.positions.find(node);
  return given == model.positions.end() ? StandardPosition(node) : given->second;
}

DescribedFiles WriteDescribedFiles(const ModelDescription& model) {
  modelfile::Model desc;
  // Frame 0 is the root, with parent -1. The body's atomic joins it to geometry 0, and all node
  // frames hang from it.
  desc.frames.push_back({"", -1});
  desc.geometries.push_back(StandardBody());
  desc.atomics.push_back({0, 0});
  for (const std::string& node : model.nodes) {
    const modelfile::Vec3 at = PositionOf(model, node);
    // The sizes before the two pushes below are the indices that the new frame and geometry will
    // get: 1 and 1 for the first node. Pushing first would make both one too high.
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size()),
                            static_cast<std::uint32_t>(desc.geometries.size())});
    desc.frames.push_back({node, 0, at});
    // A node's geometry has a material but no vertices, and it names the light texture whether or
    // not the dictionary holds it.
    desc.geometries.push_back({{{lights::kLightTexture, ""}}, {}});
  }
  // The unlit texture comes first whatever the order of the lines; with neither listed, the
  // dictionary is written from an empty list.
  std::vector<std::string> textures;
  if (model.offTexture) textures.emplace_back(lights::kLightTexture);
  if (model.onTexture) textures.emplace_back(lights::kLitTexture);
  return {w::WriteModel(desc), w::WriteDictionary(textures)};
}

std::vector<std::pair<std::string, std::string>> PatternSettings(const ModelDescription& model) {
  std::vector<std::pair<std::string, std::string>> keys;
  const auto stage = [&](std::size_t number, const std::string& siren, const std::string& strobe) {
    // Empty patterns are left out, so a stage with one pattern gives one key and the model's
    // default applies to the other part.
    if (!siren.empty()) keys.emplace_back(lights::StagePatternKey(lights::PatternKind::Siren, number), siren);
    if (!strobe.empty()) keys.emplace_back(lights::StagePatternKey(lights::PatternKind::Strobe, number), strobe);
  };
  stage(1, model.sirenPattern, model.strobePattern);
  // The parser keeps these sorted by number, so the keys come out stage by stage without sorting
  // here.
  for (const ModelDescription::Stage& later : model.laterStages) {
    stage(static_cast<std::size_t>(later.number), later.sirenPattern, later.strobePattern);
  }
  return keys;
}

}  // namespace drive
