#include "verdict/verdict.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "lights/light_pattern.hpp"
#include "text/text.hpp"
#include "verdict/light_run.hpp"

namespace modelfile {

namespace {

constexpr std::size_t kSirenNodes = 6;  // three phases, two names each
constexpr std::size_t kStrobeLeft = 6;
constexpr std::size_t kStrobeRight = 7;

const char* PhaseWord(std::size_t p) { return lights::kSirenPositions[p].word; }

// Long enough for the default cycles to go round more than once, and for a
// pattern to show every phase.
constexpr std::uint32_t kWatchMs = 1000;
// A clock at which the game has run for a while, as when a player switches
// on; watched long enough for the first phases, which the longest default
// phase bounds.
constexpr std::uint32_t kLateSwitchOnMs = 60000;
constexpr std::uint32_t kFirstPhasesMs = 2 * lights::kSirenPositions[0].first.phaseMs;
std::uint32_t WatchMs(const Patterns& patterns) {
  std::uint32_t longest = 0;
  for (const lights::LightPattern* pattern : {patterns.siren, patterns.strobe}) {
    if (pattern == nullptr) continue;
    std::uint32_t total = 0;
    for (std::size_t k = 0; k < pattern->count; ++k) total += pattern->phases[k].ms;
    longest = std::max(longest, total);
  }
  return longest + kWatchMs;
}

// The node a pattern phase names, as the index of its first name in
// kNodeNames; kNodeNames.size() for a dark phase.
std::size_t PatternNode(const lights::PatternPhase& phase, lights::PatternKind kind) {
  if (phase.position == lights::PatternPhase::kDark) return kNodeNames.size();
  return kind == lights::PatternKind::Siren ? 2 * std::size_t{phase.position} : kSirenNodes + phase.position;
}

// Which cycle light node i belongs to.
lights::PatternKind KindOf(std::size_t i) {
  return i < kSirenNodes ? lights::PatternKind::Siren : lights::PatternKind::Strobe;
}

// Where a texture name was found.
enum class Where { Dictionary, Material };

using text::Lower;
using text::Quote;

// Edit distance, giving up early once it cannot be within `limit`.
std::size_t Distance(const std::string& a, const std::string& b, std::size_t limit) {
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > limit) return limit + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The light texture `name` was probably meant to be, if it is close but not exact.
std::optional<std::string_view> NearMiss(std::string_view name) {
  if (name == kLightTexture || name == kLitTexture) return std::nullopt;
  const std::string lower = Lower(name);
  const std::size_t toLight = Distance(lower, std::string(kLightTexture), 2);
  const std::size_t toLit = Distance(lower, std::string(kLitTexture), 2);
  if (std::min(toLight, toLit) > 2) return std::nullopt;
  return toLit < toLight ? kLitTexture : kLightTexture;
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the model's node names alone make the light code do, whatever the
// patterns: which node serves each position, and the default cycles. The
// same for every stage of a model, so watched once.
struct NodeRuns {
  explicit NodeRuns(const Model& model)
      : positions(WatchPositions(model, kWatchMs)),
        cycles(WatchDefaultCycles(model, kWatchMs)),
        switchedOn(WatchDefaultCycles(model, kFirstPhasesMs, kLateSwitchOnMs)) {}
  LightsSeen positions;
  LightsSeen cycles;
  LightsSeen switchedOn;  // the default cycles switched on in a game that has run a while
};

class Judgement {
 public:
  Judgement(const Model& model, const Dictionary& dictionary, const Patterns& patterns, const NodeRuns& nodeRuns)
      : model_(model), patterns_(patterns), cycles_(nodeRuns.cycles), switchedOn_(nodeRuns.switchedOn) {
    const auto holds = [&](std::string_view name) {
      return std::find(dictionary.textures.begin(), dictionary.textures.end(), name) !=
             dictionary.textures.end();
    };
    verdict_.hasLightTexture = holds(kLightTexture);
    verdict_.hasLitTexture = holds(kLitTexture);
    for (std::size_t i = 0; i < kNodeNames.size(); ++i) Examine(i);
    // What the plugin's light code does is watched, never worked out here:
    // which node serves each siren position, how far the default cycles get
    // and how long their phases last, and what lights in the model itself.
    seen_ = WatchModel(model, dictionary, patterns, WatchMs(patterns));
    for (std::size_t p = 0; p < 3; ++p) {
      if (nodeRuns.positions[2 * p].runs > 0) {
        servingNode_[p] = 2 * p;
      } else if (nodeRuns.positions[2 * p + 1].runs > 0) {
        servingNode_[p] = 2 * p + 1;
      }
    }
    for (std::size_t i = 0; i < kSirenNodes; ++i) anySiren_ = anySiren_ || Present(i);
    for (std::size_t i = 0; i < kNodeNames.size(); ++i) {
      verdict_.nodes[i].note = Note(i);
      verdict_.nodes[i].lights = Lights(i);
    }
    verdict_.neverLights = NeverLights();

    verdict_.lines.push_back(DictionaryLine());
    verdict_.lines.push_back(SirenLine());
    verdict_.lines.push_back(StrobeLine());
    for (const NodeReport& node : verdict_.nodes) {
      if (!node.caseVariant.empty()) {
        verdict_.lines.push_back("the frame " + Quote(node.caseVariant) + " differs only in letter case from " +
                                 Quote(node.name) + "; names are matched exactly");
      }
    }
    for (const std::string& name : dictionary.textures) AddNearMiss(name, Where::Dictionary);
    std::set<std::string> seen;
    for (const Geometry& geometry : model.geometries) {
      for (const Material& material : geometry.materials) {
        if (seen.insert(material.texture).second) AddNearMiss(material.texture, Where::Material);
      }
    }
    AddAlwaysLit();
  }

  Verdict Take() { return std::move(verdict_); }

 private:
  bool Present(std::size_t i) const { return verdict_.nodes[i].present; }

  // How long the default cycle keeps node i lit.
  std::string DefaultMs(std::size_t i) const { return std::to_string(cycles_[i].longestMs); }
  bool TexturesPresent() const { return verdict_.hasLightTexture && verdict_.hasLitTexture; }

  void Examine(std::size_t i) {
    NodeReport& node = verdict_.nodes[i];
    node.name = kNodeNames[i];
    std::optional<std::size_t> frame;
    for (std::size_t f = 0; f < model_.frames.size(); ++f) {
      const std::string& name = model_.frames[f].name;
      if (name == node.name) {
        if (!frame) frame = f;
        ++duplicates_[i];
      } else if (node.caseVariant.empty() && Lower(name) == node.name) {
        node.caseVariant = name;
      }
    }
    if (!frame) return;
    node.present = true;
    node.caseVariant.clear();  // the exact name wins; a look-alike changes nothing
    for (const Atomic& atomic : model_.atomics) {
      if (atomic.frame != *frame) continue;
      ++node.objects;
      // A model built by hand rather than read may hold any index.
      if (atomic.geometry >= model_.geometries.size()) continue;
      for (const Material& material : model_.geometries[atomic.geometry].materials) {
        if (material.texture == kLightTexture) ++node.lightMaterials;
        if (material.texture == kLitTexture) ++node.alwaysLitMaterials;
      }
    }
  }

  std::string Phase(std::size_t p) const {
    const std::size_t i = *servingNode_[p];
    return std::string(PhaseWord(p)) + " (" + Quote(kNodeNames[i]) + ", " + DefaultMs(i) + " ms" + FirstCut(i) +
           ")";
  }

  // When the first phase of node i after switching on is shorter than the
  // cycle's: how the plugin cuts it, e.g. "; the first after switching on: one drawing".
  std::string FirstCut(std::size_t i) const {
    const NodeSeen& late = switchedOn_[i];
    if (late.runs == 0 || late.firstMs >= cycles_[i].longestMs) return {};
    return "; the first after switching on: " + FirstLength(i);
  }
  std::string FirstLength(std::size_t i) const {
    const std::uint32_t ms = switchedOn_[i].firstMs;
    return ms == 0 ? "one drawing" : std::to_string(ms) + " ms";
  }
  // Whether something visible switches on node i.
  bool Visible(std::size_t i) const { return Present(i) && verdict_.nodes[i].lightMaterials > 0; }

  const lights::LightPattern* PatternOf(std::size_t i) const {
    return i < kSirenNodes ? patterns_.siren : patterns_.strobe;
  }

  // The node that serves the position of node i: for a siren, the first of
  // its two names that the model has.
  std::optional<std::size_t> Serving(std::size_t i) const {
    if (i >= kSirenNodes) return Present(i) ? std::optional<std::size_t>(i) : std::nullopt;
    return servingNode_[i / 2];
  }

  // The lengths of the pattern's phases at node i's position, e.g. "80, 80 ms".
  std::string PatternLengths(std::size_t i) const {
    const lights::LightPattern& pattern = *PatternOf(i);
    const std::size_t position = i < kSirenNodes ? (i / 2) * 2 : i;
    std::string lengths;
    for (std::size_t k = 0; k < pattern.count; ++k) {
      if (PatternNode(pattern.phases[k], KindOf(i)) != position) continue;
      lengths += (lengths.empty() ? "" : ", ") + std::to_string(pattern.phases[k].ms);
    }
    return lengths.empty() ? lengths : lengths + " ms";
  }

  // A pattern's phases in words: each lit node or dark, with its length.
  std::string PatternLine(lights::PatternKind kind) const {
    const bool siren = kind == lights::PatternKind::Siren;
    const lights::LightPattern& pattern = siren ? *patterns_.siren : *patterns_.strobe;
    std::string line = std::string(siren ? "sirens" : "strobes") + ": the model's pattern \"" +
                       lights::PatternText(pattern, kind) + "\": ";
    for (std::size_t k = 0; k < pattern.count; ++k) {
      const lights::PatternPhase& phase = pattern.phases[k];
      const std::size_t node = PatternNode(phase, kind);
      std::string shown;
      if (node == kNodeNames.size()) {
        shown = "dark";
      } else {
        const std::optional<std::size_t> serving = Serving(node);
        const char* word = siren ? PhaseWord(phase.position) : lights::kStrobePositions[phase.position].word;
        shown = serving ? Quote(kNodeNames[*serving]) : std::string(word) + " (no node, dark)";
      }
      line += shown + " " + std::to_string(phase.ms) + " ms → ";
    }
    return line + "repeating; each phase lasts its own length, also the first after switching on, and a "
                  "missing node leaves its phases dark";
  }

  // Whether the default siren cycle reaches phase p at all, and whether it
  // goes round only once before it stalls.
  bool Reaches(std::size_t p) const { return servingNode_[p] && cycles_[*servingNode_[p]].runs > 0; }
  bool SirensOnce() const { return !servingNode_[0] || cycles_[*servingNode_[0]].runs <= 1; }

  std::string MissingSirenConsequence(std::size_t p) const {
    if (!anySiren_) return "no siren node at all: the cycle stays at left and nothing lights";
    if (p == 0) return "the siren cycle stalls at left, so no siren lights";
    if (!servingNode_[0]) return "the cycle never gets this far, it stalls at left";
    if (p == 1) {
      return servingNode_[2] ? "the centre is skipped and the cycle alternates left and right" : "the centre is skipped";
    }
    return "the cycle stalls at the right phase: nothing more lights until the lights are switched off and on";
  }

  std::string MissingNote(std::size_t i) const {
    const NodeReport& node = verdict_.nodes[i];
    std::string note = "missing";
    if (!node.caseVariant.empty()) {
      note += ": the frame " + Quote(node.caseVariant) + " differs only in letter case, and the lookup is exact";
    }
    if (i < kSirenNodes) {
      const std::size_t other = i ^ 1;
      if (servingNode_[i / 2] == other) {
        return note + (i % 2 == 0 ? "; " + Quote(kNodeNames[other]) + " is used instead"
                                  : "; not needed, " + Quote(kNodeNames[other]) + " is used");
      }
      if (PatternOf(i) != nullptr) return note + "; " + PatternMissing(i);
      return note + "; " + MissingSirenConsequence(i / 2);
    }
    if (PatternOf(i) != nullptr) return note + "; " + PatternMissing(i);
    if (!Present(kStrobeLeft) && !Present(kStrobeRight)) return note + "; the vehicle has no strobes";
    if (i == kStrobeLeft) return note + "; the strobe cycle stalls at this phase, so no strobe lights";
    return note + "; the strobe cycle stalls at this phase after " + Quote(kNodeNames[kStrobeLeft]) + " lights once";
  }

  std::string Word(std::size_t i) const {
    return i < kSirenNodes ? PhaseWord(i / 2) : lights::kStrobePositions[i - kSirenNodes].word;
  }

  std::string PatternMissing(std::size_t i) const {
    const std::string lengths = PatternLengths(i);
    if (lengths.empty()) return "the model's pattern does not use it";
    return "the pattern's " + Word(i) + " phases (" + lengths + ") stay dark";
  }

  std::string Note(std::size_t i) const {
    const NodeReport& node = verdict_.nodes[i];
    if (!node.present) return MissingNote(i);
    std::string note = PresentNote(i);
    if (duplicates_[i] > 1) {
      note += " (" + std::to_string(duplicates_[i]) + " frames carry this name; counts are for the first)";
    }
    return note;
  }

  std::string PresentNote(std::size_t i) const {
    const bool siren = i < kSirenNodes;
    if (siren && servingNode_[i / 2] && *servingNode_[i / 2] != i) {
      return "found, but " + Quote(kNodeNames[i ^ 1]) + " is tried first, so this node never lights";
    }
    if (!TexturesPresent()) return "found, but the vehicle never lights: " + Lacking();
    if (PatternOf(i) != nullptr) return PresentPatternNote(i);
    if (siren && !Reaches(i / 2)) return "found, but the siren cycle stalls at left before reaching it";
    if (i == kStrobeRight && cycles_[kStrobeRight].runs == 0) {
      return "found, but the strobe cycle stalls at " + Quote(kNodeNames[kStrobeLeft]) + " before reaching it";
    }
    if (const std::string nothing = NothingVisible(i); !nothing.empty()) return nothing;
    std::string note;
    const bool once = siren ? SirensOnce() : cycles_[kStrobeLeft].runs <= 1;
    // Lit only once per switch-on, a node lasts what its first phase lasts.
    const std::string length = once && !FirstCut(i).empty() ? FirstLength(i) : DefaultMs(i) + " ms";
    if (siren) {
      note = "lights for " + length + " in the " + PhaseWord(i / 2) + " phase";
      if (once) note += ", once per switch-on before the cycle stalls";
    } else if (!once) {
      const std::size_t other = i == kStrobeLeft ? kStrobeRight : kStrobeLeft;
      note = "lights for " + length + ", alternating with the other strobe" +
             (Visible(other) ? "" : ", on which nothing visible switches");
    } else {
      note = "lights once for " + length + " per switch-on, then the strobe cycle stalls";
    }
    return note + ": " + Switches(i) + (once ? std::string() : FirstCut(i));
  }

  std::string PresentPatternNote(std::size_t i) const {
    const std::string lengths = PatternLengths(i);
    if (lengths.empty()) return "found, but the model's pattern does not use it";
    if (const std::string nothing = NothingVisible(i); !nothing.empty()) return nothing;
    return "lights in the pattern's " + Word(i) + " phases (" + lengths + "): " + Switches(i);
  }

  // Empty when the node has light materials to switch.
  std::string NothingVisible(std::size_t i) const {
    const NodeReport& node = verdict_.nodes[i];
    if (node.objects == 0) return "found, but no object hangs on it, so nothing visible switches on it";
    if (node.lightMaterials == 0 && node.alwaysLitMaterials > 0) {
      return "found, but none of the materials of its " + Count(node.objects, "object", "objects") + " use " +
             Quote(kLightTexture) + ", so the plugin switches nothing on it; " +
             (node.alwaysLitMaterials == 1 ? "its material showing " : "its materials showing ") +
             Quote(kLitTexture) + " glow all the time, whether the lights are on or off";
    }
    if (node.lightMaterials == 0) {
      return "found, but none of the materials of its " + Count(node.objects, "object", "objects") + " use " +
             Quote(kLightTexture) + ", so nothing visible switches on it";
    }
    return {};
  }

  std::string Switches(std::size_t i) const {
    std::string text = Count(verdict_.nodes[i].lightMaterials, "material switches", "materials switch") + " to " +
                       Quote(kLitTexture);
    const std::size_t glowing = verdict_.nodes[i].alwaysLitMaterials;
    if (glowing > 0) text += "; " + Count(glowing, "other glows", "others glow") + " all the time (see below)";
    return text;
  }

  // Every frame with materials made with the lit texture: the plugin only
  // ever switches the light texture, so these show it whatever it does.
  void AddAlwaysLit() {
    for (std::size_t f = 0; f < model_.frames.size(); ++f) {
      std::size_t count = 0;
      for (const Atomic& atomic : model_.atomics) {
        if (atomic.frame != f || atomic.geometry >= model_.geometries.size()) continue;
        for (const Material& material : model_.geometries[atomic.geometry].materials) {
          if (material.texture == kLitTexture) ++count;
        }
      }
      if (count == 0) continue;
      const std::string& name = model_.frames[f].name;
      verdict_.lines.push_back(
          (count == 1 ? "a material" : std::to_string(count) + " materials") + " of " +
          (name.empty() ? std::string("an unnamed frame") : "the frame " + Quote(name)) + (count == 1 ? " shows " : " show ") +
          Quote(kLitTexture) + " all the time, so " + (count == 1 ? "it glows" : "they glow") +
          " whether the lights are on or off: give " + (count == 1 ? "it " : "them ") + Quote(kLightTexture) +
          " instead, which the plugin switches to " + Quote(kLitTexture) + " while the light is lit");
    }
  }

  // Lit by the light code in the model as it is, at some drawing.
  bool Lights(std::size_t i) const { return seen_[i].runs > 0; }

  std::string NeverLights() const {
    const auto lit = [](const NodeReport& node) { return node.lights; };
    if (std::any_of(verdict_.nodes.begin(), verdict_.nodes.end(), lit)) return {};
    const std::string end = ", or this car never lights";
    if (!verdict_.hasLightTexture && !verdict_.hasLitTexture) {
      return "the texture dictionary lacks " + Quote(kLightTexture) + " and " + Quote(kLitTexture) +
             ": add both" + end;
    }
    if (!TexturesPresent()) {
      const std::string_view missing = verdict_.hasLightTexture ? kLitTexture : kLightTexture;
      const std::string_view held = verdict_.hasLightTexture ? kLightTexture : kLitTexture;
      return "the texture dictionary lacks " + Quote(missing) + ": add it beside " + Quote(held) + end;
    }
    const auto present = [](const NodeReport& node) { return node.present; };
    if (std::none_of(verdict_.nodes.begin(), verdict_.nodes.end(), present)) {
      return "the model has no light node: name the frames of its lights " + Quote(kNodeNames[0]) + ", " +
             Quote(kNodeNames[2]) + ", " + Quote(kNodeNames[4]) + " (or " + Quote(kNodeNames[kStrobeLeft]) + ", " +
             Quote(kNodeNames[kStrobeRight]) + ")" + end;
    }
    // A pattern starts wherever it says, so only the default cycles can fail to start.
    const bool anyStrobe = Present(kStrobeLeft) || Present(kStrobeRight);
    if (anySiren_ && anyStrobe && !servingNode_[0] && !Present(kStrobeLeft) && patterns_.siren == nullptr &&
        patterns_.strobe == nullptr) {
      return "neither cycle can start: the sirens start at " + Quote(kNodeNames[0]) + " (or " +
             Quote(kNodeNames[1]) + ") and the strobes at " + Quote(kNodeNames[kStrobeLeft]) +
             "; add the missing left node" + end;
    }
    // Each cycle with nodes says what keeps it dark.
    std::string reasons;
    for (const lights::PatternKind kind : {lights::PatternKind::Siren, lights::PatternKind::Strobe}) {
      const std::string reason = CycleReason(kind);
      if (!reason.empty()) reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    if (!reasons.empty()) return reasons + end;
    return "no light node that the cycles reach has an object with a material using " + Quote(kLightTexture) +
           ": give the lights' materials that texture" + end;
  }

  // Why the nodes of the siren or the strobe cycle light nothing, as the runs
  // show it: the default cycle stays at its missing first node, the pattern
  // lights no node the model has, or the nodes it does light have no material
  // to switch. Empty when the cycle has no node.
  std::string CycleReason(lights::PatternKind kind) const {
    const bool siren = kind == lights::PatternKind::Siren;
    const std::size_t first = siren ? 0 : kSirenNodes;
    const std::size_t end = siren ? kSirenNodes : kNodeNames.size();
    bool any = false;
    for (std::size_t i = first; i < end; ++i) any = any || Present(i);
    if (!any) return {};
    const lights::LightPattern* pattern = siren ? patterns_.siren : patterns_.strobe;
    std::vector<std::size_t> reached;
    if (pattern == nullptr) {
      if (siren && !servingNode_[0]) {
        return "the siren cycle begins at the left node and never leaves it, and the model has neither " +
               Quote(kNodeNames[0]) + " nor " + Quote(kNodeNames[1]) + ": add a frame named " +
               Quote(kNodeNames[0]) + " for the left siren light";
      }
      if (!siren && !Present(kStrobeLeft)) {
        return "the strobe cycle begins at " + Quote(kNodeNames[kStrobeLeft]) +
               " and never leaves it, and the model has no such node: add a frame named " +
               Quote(kNodeNames[kStrobeLeft]) + " for the left strobe";
      }
      for (std::size_t i = first; i < end; ++i) {
        if (cycles_[i].runs > 0) reached.push_back(i);
      }
    } else {
      for (std::size_t i = first; i < end; ++i) {
        if (Present(i) && Serving(i) == i && !PatternLengths(i).empty()) reached.push_back(i);
      }
      if (reached.empty()) {
        return std::string("the model's ") + (siren ? "siren" : "strobe") + " pattern \"" +
               lights::PatternText(*pattern, kind) + "\" lights only positions the model has no node for";
      }
    }
    std::string names;
    bool glowing = false;
    for (const std::size_t i : reached) {
      names += (names.empty() ? "" : ", ") + Quote(kNodeNames[i]);
      glowing = glowing || verdict_.nodes[i].alwaysLitMaterials > 0;
    }
    return std::string(siren ? "the siren nodes " : "the strobe nodes ") +
           (pattern != nullptr ? "the pattern lights (" : "the cycle reaches (") + names +
           ") have no object with a material using " + Quote(kLightTexture) +
           ": give those lights' materials that texture" +
           (glowing ? " instead of " + Quote(kLitTexture) + ", which glows all the time and is never switched" : "");
  }

  std::string Lacking() const {
    std::string missing;
    if (!verdict_.hasLightTexture) missing = Quote(kLightTexture);
    if (!verdict_.hasLitTexture) missing += (missing.empty() ? "" : " and ") + Quote(kLitTexture);
    return "the dictionary lacks " + missing;
  }

  std::string DictionaryLine() const {
    if (TexturesPresent()) {
      return "the dictionary holds " + Quote(kLightTexture) + " and " + Quote(kLitTexture);
    }
    return Lacking() + ", so the vehicle never lights";
  }

  std::string SirenLine() const {
    if (patterns_.siren != nullptr) return PatternLine(lights::PatternKind::Siren);
    if (!anySiren_) return "sirens: no siren node at all, so the cycle stays at left and nothing lights";
    if (!servingNode_[0]) {
      return "sirens: no left node (" + Quote(kNodeNames[0]) + " or " + Quote(kNodeNames[1]) +
             "), so the cycle stalls at left and no siren lights";
    }
    if (!servingNode_[2]) {
      const std::string lit = servingNode_[1] ? Phase(0) + " and " + Phase(1) + " light once" : Phase(0) + " lights once";
      return "sirens: no right node (" + Quote(kNodeNames[4]) + " or " + Quote(kNodeNames[5]) + "): " + lit +
             ", then the cycle stalls at the right phase and nothing more lights until the lights are switched "
             "off and on";
    }
    if (!servingNode_[1]) {
      return "sirens: no centre node, so the centre is skipped and the cycle alternates left and right: " +
             Phase(0) + " → " + Phase(2) + " → left, repeating";
    }
    return "sirens: " + Phase(0) + " → " + Phase(1) + " → " + Phase(2) + " → left, repeating";
  }

  std::string StrobeLine() const {
    if (patterns_.strobe != nullptr) return PatternLine(lights::PatternKind::Strobe);
    const bool left = Present(kStrobeLeft);
    const bool right = Present(kStrobeRight);
    if (!left && !right) return "strobes: no strobe node, so no strobe lights";
    const std::string leftName = Quote(kNodeNames[kStrobeLeft]);
    const std::string rightName = Quote(kNodeNames[kStrobeRight]);
    if (!left) {
      return "strobes: no " + leftName + ", so the strobe cycle stalls at its first phase and no strobe lights";
    }
    if (!right) {
      const std::string length =
          FirstCut(kStrobeLeft).empty() ? DefaultMs(kStrobeLeft) + " ms" : FirstLength(kStrobeLeft);
      return "strobes: " + leftName + " lights once for " + length + ", then the strobe cycle stalls at the missing " +
             rightName;
    }
    const std::string cut = FirstCut(kStrobeLeft).empty()
                                ? std::string()
                                : "; the first " + leftName + " after switching on: " + FirstLength(kStrobeLeft);
    // What the text says must be what shows: a strobe with nothing visible on it does not flash.
    if (!Visible(kStrobeLeft) && !Visible(kStrobeRight)) {
      return "strobes: the cycle runs on " + leftName + " and " + rightName +
             ", but nothing visible switches on either, so no strobe shows";
    }
    if (!Visible(kStrobeLeft) || !Visible(kStrobeRight)) {
      const bool leftShows = Visible(kStrobeLeft);
      return "strobes: only " + (leftShows ? leftName : rightName) + " shows, lit " + DefaultMs(kStrobeLeft) +
             " ms, then dark as long, as nothing visible switches on " + (leftShows ? rightName : leftName) +
             (leftShows ? cut : std::string());
    }
    return "strobes: " + leftName + " and " + rightName + " alternate every " + DefaultMs(kStrobeLeft) + " ms" + cut;
  }

  void AddNearMiss(const std::string& name, Where where) {
    const bool inDictionary = where == Where::Dictionary;
    const std::optional<std::string_view> meant = NearMiss(name);
    if (!meant) return;
    verdict_.nearMisses.push_back(TextureNearMiss{name, *meant, inDictionary});
    verdict_.lines.push_back(
        inDictionary ? "the dictionary's texture " + Quote(name) + " is close to " + Quote(*meant) +
                           " but not exact; names are matched exactly"
                     : "a material uses the texture " + Quote(name) + ", close to " + Quote(*meant) +
                           " but not exact, so it never switches");
  }

  const Model& model_;
  Patterns patterns_;
  Verdict verdict_;
  std::array<std::size_t, 8> duplicates_{};
  std::optional<std::size_t> servingNode_[3];  // node serving each siren phase
  const LightsSeen& cycles_;  // the default cycles over the model's node names
  const LightsSeen& switchedOn_;  // the same, switched on late in a game
  LightsSeen seen_{};    // the model itself, with its patterns
  bool anySiren_ = false;
};

}  // namespace

Verdict Judge(const Model& model, const Dictionary& dictionary, const Patterns& patterns) {
  return Judgement(model, dictionary, patterns, NodeRuns(model)).Take();
}

Verdict JudgeStages(const Model& model, const Dictionary& dictionary, const std::vector<Patterns>& stages) {
  if (stages.size() < 2) return Judge(model, dictionary, stages.empty() ? Patterns{} : stages.front());
  std::vector<Verdict> each;
  const NodeRuns nodeRuns(model);
  for (const Patterns& stage : stages) each.push_back(Judgement(model, dictionary, stage, nodeRuns).Take());
  Verdict verdict = each.front();
  // The first line is the dictionary's, the next two the cycles'; the rest
  // (letter case, near misses) are the same in every stage.
  const auto stageName = [](std::size_t s) { return "stage " + std::to_string(s + 1) + " "; };
  std::vector<std::string> lines{each.front().lines[0]};
  for (std::size_t s = 0; s < each.size(); ++s) {
    lines.push_back(stageName(s) + each[s].lines[1]);
    lines.push_back(stageName(s) + each[s].lines[2]);
  }
  lines.insert(lines.end(), each.front().lines.begin() + 3, each.front().lines.end());
  verdict.lines = std::move(lines);

  bool anyLights = false;
  for (std::size_t i = 0; i < verdict.nodes.size(); ++i) {
    NodeReport& node = verdict.nodes[i];
    bool same = true;
    for (const Verdict& v : each) {
      node.lights = node.lights || v.nodes[i].lights;
      same = same && v.nodes[i].note == node.note;
    }
    anyLights = anyLights || node.lights;
    if (same) continue;
    node.note.clear();
    for (std::size_t s = 0; s < each.size(); ++s) {
      node.note += (s ? "; stage " : "stage ") + std::to_string(s + 1) + ": " + each[s].nodes[i].note;
    }
  }
  if (anyLights) verdict.neverLights.clear();
  return verdict;
}

}  // namespace modelfile
