#include "verdict/verdict.hpp"

#include <algorithm>
#include <set>

#include "lights/light_pattern.hpp"
#include "modelfile/material_colour.hpp"
#include "text/text.hpp"
#include "verdict/host_model.hpp"
#include "verdict/light_run.hpp"

namespace verdict {

namespace {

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

using text::Lower;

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

// What the model's node names alone make the light code do, whatever the
// patterns: which node serves each position, and the default cycles. The
// same for every stage of a model, so watched once.
struct NodeRuns {
  explicit NodeRuns(const testhost::ModelSpec& names)
      : positions(WatchPositions(names, kWatchMs)),
        cycles(WatchDefaultCycles(names, kWatchMs)),
        switchedOn(WatchDefaultCycles(names, kFirstPhasesMs, kLateSwitchOnMs)) {}
  LightsSeen positions;
  LightsSeen cycles;
  LightsSeen switchedOn;  // the default cycles switched on in a game that has run a while
};

// The node's frame, its objects and light materials, and a look-alike frame
// when no frame has its name.
void Examine(const modelfile::Model& model, NodeReport& node) {
  for (std::size_t f = 0; f < model.frames.size(); ++f) {
    const std::string& name = model.frames[f].name;
    if (name == node.name) {
      ++node.frames;
    } else if (node.caseVariant.empty() && Lower(name) == node.name) {
      node.caseVariant = name;
      node.caseVariantFrame = static_cast<std::uint32_t>(f);
    }
  }
  node.frame = FirstFrameNamed(model, node.name);
  if (!node.frame) return;
  node.present = true;
  node.caseVariant.clear();  // the exact name wins; a look-alike changes nothing
  node.caseVariantFrame.reset();
  for (const modelfile::Atomic& atomic : model.atomics) node.objects += atomic.frame == *node.frame ? 1 : 0;
  node.lightSlots = LightSlotsOn(model, *node.frame);
  for (const MaterialSlot& slot : node.lightSlots) {
    const modelfile::Material& material = model.geometries[slot.geometry].materials[slot.slot];
    if (modelfile::HidesTexture(material.colour)) node.darkLightColours.push_back(material.colour);
  }
  for (const MaterialSlot& slot : SlotsOn(model, *node.frame)) {
    if (model.geometries[slot.geometry].materials[slot.slot].texture == kLitTexture) ++node.alwaysLitMaterials;
  }
  node.lightMaterials = node.lightSlots.size();
}

std::atomic<std::size_t> judgements{0};

bool AnyPresentIn(const Verdict& verdict, Cycle cycle) {
  return std::any_of(verdict.nodes.begin(), verdict.nodes.end(),
                     [&](const NodeReport& node) { return node.id.cycle == cycle && node.present; });
}

// One stage's findings: what its patterns, or the default cycles, do with
// each cycle and each node. The order of the questions is the plugin's: the
// name tried first, the pattern, how far the cycle gets, what can show.
class StageJudgement {
 public:
  StageJudgement(const Verdict& verdict, const Patterns& patterns, const NodeRuns& runs)
      : verdict_(verdict), patterns_(patterns), runs_(runs) {}

  StageFindings Find() const {
    StageFindings stage;
    stage.cycles = {CycleOf(Cycle::Siren), CycleOf(Cycle::Strobe)};
    for (const NodeId id : kNodes) stage.nodes[id.Index()] = NodeOf(id);
    return stage;
  }

 private:
  const lights::LightPattern* PatternOf(Cycle cycle) const {
    return cycle == Cycle::Siren ? patterns_.siren : patterns_.strobe;
  }
  bool Present(NodeId id) const { return verdict_.Node(id).present; }
  bool Served(Cycle cycle, std::size_t position) const {
    return verdict_.Serving(PositionNode(cycle, position)).has_value();
  }

  CycleFinding CycleOf(Cycle cycle) const {
    CycleFinding found;
    found.cycle = cycle;
    // The default cycle goes round only once when its first node lights only once.
    const std::optional<NodeId> start = verdict_.Serving(CycleStart(cycle));
    found.once = cycle == Cycle::Siren ? !start || runs_.cycles[start->Index()].runs <= 1
                                       : runs_.cycles[CycleStart(cycle).Index()].runs <= 1;
    if (const lights::LightPattern* pattern = PatternOf(cycle)) {
      found.state = CycleState::Pattern;
      found.pattern = *pattern;
      found.patternText = lights::PatternText(*pattern, cycle);
      return found;
    }
    if (!AnyPresentIn(verdict_, cycle)) {
      found.state = CycleState::Empty;
      return found;
    }
    const std::size_t last = PositionCount(cycle) - 1;
    if (!Served(cycle, 0)) {
      found.state = CycleState::HeldAtStart;
      found.at = CycleStart(cycle);
    } else if (!Served(cycle, last)) {
      found.state = CycleState::HeldOnce;
      found.at = PositionNode(cycle, last);
    } else if (cycle == Cycle::Siren && !Served(cycle, lights::kSirenCentre)) {
      found.state = CycleState::SkipsCentre;
    } else {
      found.state = CycleState::Runs;
    }
    return found;
  }

  NodeFinding NodeOf(NodeId id) const {
    NodeFinding found;
    const lights::LightPattern* pattern = PatternOf(id.cycle);
    if (pattern != nullptr) {
      for (std::size_t k = 0; k < pattern->count; ++k) {
        if (PhaseNode(pattern->phases[k], id.cycle) == id.First()) found.patternMs.push_back(pattern->phases[k].ms);
      }
    }
    const NodeReport& node = verdict_.Node(id);
    const std::optional<NodeId> serving = verdict_.Serving(id);
    const auto set = [&](NodeState state, NodeId other = {}) {
      found.state = state;
      found.other = other;
      return found;
    };
    if (!node.present) {
      if (serving && *serving != id) return set(NodeState::ServedByOther, *serving);
      if (pattern != nullptr) return set(found.patternMs.empty() ? NodeState::PatternSkips : NodeState::PatternDark);
      if (!AnyPresentIn(verdict_, id.cycle)) return set(NodeState::CycleEmpty);
      if (id.Siren()) {
        if (id.Starts()) return set(NodeState::HeldHere);
        if (!Served(Cycle::Siren, 0)) return set(NodeState::NotReached, CycleStart(Cycle::Siren));
        return set(id.Last() ? NodeState::HeldHere : NodeState::Skipped);
      }
      return set(NodeState::HeldHere);
    }
    if (id.Siren() && serving && *serving != id) return set(NodeState::Superseded, *serving);
    if (pattern != nullptr && found.patternMs.empty()) return set(NodeState::PatternSkips);
    if (pattern == nullptr) {
      // Lit at all by the default cycle: for a siren, through the node that serves its position.
      const bool reached = id.Siren() ? serving && verdict_.Node(*serving).reached : id.Starts() || node.reached;
      if (!reached) return set(NodeState::NotReached, CycleStart(id.cycle));
    }
    if (node.objects == 0) return set(NodeState::NoObject);
    if (node.lightMaterials == 0) return set(NodeState::NoLightMaterial);
    return set(NodeState::Lights);
  }

  const Verdict& verdict_;
  Patterns patterns_;
  const NodeRuns& runs_;
};

bool Darkening(NodeState state) {
  switch (state) {
    case NodeState::Superseded:
    case NodeState::NotReached:
    case NodeState::PatternSkips:
    case NodeState::NoObject:
    case NodeState::NoLightMaterial: return true;
    default: return false;
  }
}

ReasonKind KindOf(NodeState state) {
  switch (state) {
    case NodeState::Superseded: return ReasonKind::Superseded;
    case NodeState::NotReached: return ReasonKind::NotReached;
    case NodeState::PatternSkips: return ReasonKind::PatternSkips;
    case NodeState::NoObject: return ReasonKind::NoObject;
    default: return ReasonKind::NoLightMaterial;
  }
}

// The cycles' reasons, each stage's where they differ from an earlier one's.
void AddCycleReasons(const Verdict& verdict, std::vector<Reason>& reasons) {
  for (std::size_t s = 0; s < verdict.stages.size(); ++s) {
    const StageFindings& stage = verdict.stages[s];
    for (const CycleFinding& cycle : stage.cycles) {
      Reason reason;
      reason.cycle = cycle.cycle;
      reason.stage = s;
      if (cycle.state == CycleState::HeldAtStart || cycle.state == CycleState::HeldOnce) {
        reason.kind = ReasonKind::CycleHeld;
        reason.node = cycle.at;
        reason.once = cycle.state == CycleState::HeldOnce;
        const NodeReport& at = verdict.Node(cycle.at);
        reason.frame = !at.caseVariant.empty() ? at.caseVariant : verdict.Node(cycle.at.Other()).caseVariant;
      } else if (cycle.state == CycleState::Pattern && AnyPresentIn(verdict, cycle.cycle)) {
        const bool any = std::any_of(kNodes.begin(), kNodes.end(), [&](NodeId id) {
          return id.cycle == cycle.cycle && verdict.Node(id).present && verdict.Serving(id) == id &&
                 !stage.nodes[id.Index()].patternMs.empty();
        });
        if (any) continue;
        reason.kind = ReasonKind::PatternDark;
        reason.pattern = cycle.patternText;
      } else {
        continue;
      }
      const bool seen = std::any_of(reasons.begin(), reasons.end(), [&](const Reason& r) {
        return r.kind == reason.kind && r.cycle == reason.cycle && r.node == reason.node && r.pattern == reason.pattern;
      });
      if (!seen) reasons.push_back(reason);
    }
  }
}

// A missing node stands in the way where a cycle stalls at its position or a
// pattern's phases there stay dark, and wherever a frame misses its name only
// by letter case; one reason per position, naming the look-alike's node.
void AddMissingNode(const Verdict& verdict, NodeId id, std::vector<Reason>& reasons) {
  if (id != id.First() || verdict.Serving(id)) return;
  const NodeReport& first = verdict.Node(id);
  const NodeReport& other = verdict.Node(id.Other());
  const NodeReport& named = first.caseVariant.empty() && !other.caseVariant.empty() ? other : first;
  bool needed = !named.caseVariant.empty();
  for (const StageFindings& stage : verdict.stages) {
    const NodeState state = stage.nodes[id.Index()].state;
    needed = needed || state == NodeState::HeldHere || state == NodeState::PatternDark;
  }
  if (!needed) return;
  Reason reason;
  reason.kind = ReasonKind::NodeMissing;
  reason.node = named.id;
  reason.cycle = id.cycle;
  reason.frame = named.caseVariant;
  reasons.push_back(reason);
}

// A found node that lights in no stage, for the first stage's reason; none
// when it would light in some stage once the dictionary holds both textures.
void AddDarkNode(const Verdict& verdict, NodeId id, std::vector<Reason>& reasons) {
  const NodeReport& node = verdict.Node(id);
  if (!node.present || node.lights) return;
  for (const StageFindings& stage : verdict.stages) {
    if (stage.nodes[id.Index()].state == NodeState::Lights) return;
  }
  const NodeFinding& found = verdict.stages.front().nodes[id.Index()];
  if (!Darkening(found.state)) return;
  Reason reason;
  reason.kind = KindOf(found.state);
  reason.node = id;
  reason.cycle = id.cycle;
  reason.other = found.other;
  reason.objects = node.objects;
  reason.materials = node.alwaysLitMaterials;
  reasons.push_back(reason);
}

std::vector<Reason> ReasonsOf(const Verdict& verdict) {
  std::vector<Reason> reasons;
  if (!verdict.AnyPresent()) reasons.push_back(Reason{});
  for (const NodeId id : kNodes) AddMissingNode(verdict, id, reasons);
  AddCycleReasons(verdict, reasons);
  for (const NodeId id : kNodes) AddDarkNode(verdict, id, reasons);
  for (const AlwaysLitFrame& frame : verdict.alwaysLit) {
    Reason reason;
    reason.kind = ReasonKind::AlwaysLit;
    reason.frame = frame.frame;
    reason.materials = frame.materials;
    reasons.push_back(reason);
  }
  if (!verdict.TexturesPresent()) {
    Reason reason;
    reason.kind = ReasonKind::DictionaryLacks;
    if (!verdict.hasLightTexture) reason.textures.push_back(kLightTexture);
    if (!verdict.hasLitTexture) reason.textures.push_back(kLitTexture);
    reasons.push_back(reason);
  }
  for (const TextureNearMiss& miss : verdict.nearMisses) {
    Reason reason;
    reason.kind = ReasonKind::TextureNearMiss;
    reason.written = miss.name;
    reason.textures = {miss.meant};
    reason.inDictionary = miss.inDictionary;
    reasons.push_back(reason);
  }
  return reasons;
}

// Every frame with materials made with the lit texture: the plugin only
// ever switches the light texture, so these show it whatever it does.
std::vector<AlwaysLitFrame> AlwaysLitFrames(const modelfile::Model& model) {
  std::vector<AlwaysLitFrame> frames;
  for (std::size_t f = 0; f < model.frames.size(); ++f) {
    std::size_t count = 0;
    for (const modelfile::Atomic& atomic : model.atomics) {
      if (atomic.frame != f || atomic.geometry >= model.geometries.size()) continue;
      for (const modelfile::Material& material : model.geometries[atomic.geometry].materials) {
        if (material.texture == kLitTexture) ++count;
      }
    }
    if (count > 0) frames.push_back({model.frames[f].name, count});
  }
  return frames;
}

std::vector<TextureNearMiss> NearMisses(const modelfile::Model& model, const modelfile::Dictionary& dictionary) {
  std::vector<TextureNearMiss> misses;
  for (const std::string& name : dictionary.textures) {
    if (const std::optional<std::string_view> meant = NearMiss(name)) misses.push_back({name, *meant, true});
  }
  std::set<std::string> seen;
  for (const modelfile::Geometry& geometry : model.geometries) {
    for (const modelfile::Material& material : geometry.materials) {
      if (!seen.insert(material.texture).second) continue;
      if (const std::optional<std::string_view> meant = NearMiss(material.texture)) {
        misses.push_back({material.texture, *meant, false});
      }
    }
  }
  return misses;
}

}  // namespace

std::optional<std::uint32_t> FirstFrameNamed(const modelfile::Model& model, std::string_view name) {
  for (std::size_t f = 0; f < model.frames.size(); ++f) {
    if (model.frames[f].name == name) return static_cast<std::uint32_t>(f);
  }
  return std::nullopt;
}

std::vector<MaterialSlot> SlotsOn(const modelfile::Model& model, std::uint32_t frame) {
  std::vector<MaterialSlot> slots;
  for (const modelfile::Atomic& atomic : model.atomics) {
    // A model built by hand rather than read may hold any index.
    if (atomic.frame != frame || atomic.geometry >= model.geometries.size()) continue;
    for (std::size_t m = 0; m < model.geometries[atomic.geometry].materials.size(); ++m) {
      slots.push_back({atomic.geometry, static_cast<std::uint32_t>(m)});
    }
  }
  return slots;
}

std::vector<MaterialSlot> LightSlotsOn(const modelfile::Model& model, std::uint32_t frame) {
  std::vector<MaterialSlot> slots = SlotsOn(model, frame);
  slots.erase(std::remove_if(slots.begin(), slots.end(),
                             [&](const MaterialSlot& s) {
                               return model.geometries[s.geometry].materials[s.slot].texture != kLightTexture;
                             }),
              slots.end());
  return slots;
}

std::size_t Judgements() { return judgements; }

Verdict JudgeStages(const modelfile::Model& model, const modelfile::Dictionary& dictionary,
                    const std::vector<Patterns>& stages) {
  return JudgeStages(model, dictionary, HostModelOf(model, dictionary), stages);
}

Verdict JudgeStages(const modelfile::Model& model, const modelfile::Dictionary& dictionary,
                    const testhost::ModelSpec& host, const std::vector<Patterns>& stages) {
  ++judgements;
  Verdict verdict;
  verdict.damage = model.damage;
  verdict.damage.insert(verdict.damage.end(), dictionary.damage.begin(), dictionary.damage.end());
  const auto holds = [&](std::string_view name) {
    return std::find(dictionary.textures.begin(), dictionary.textures.end(), name) != dictionary.textures.end();
  };
  verdict.hasLightTexture = holds(kLightTexture);
  verdict.hasLitTexture = holds(kLitTexture);
  for (const NodeId id : kNodes) {
    NodeReport& node = verdict.nodes[id.Index()];
    node.id = id;
    node.name = id.Name();
    Examine(model, node);
  }
  // What the plugin's light code does is watched in the host in memory, not
  // worked out here: which node serves each siren position, how far the
  // default cycles get and how long their phases last (over the node names
  // alone), and what lights in each stage (over the model's own materials).
  const NodeRuns runs(NodeNamesOf(host));
  for (NodeReport& node : verdict.nodes) {
    const std::size_t i = node.id.Index();
    if (node.id.Siren()) {
      // A position's first name serves it when the model has it, else its second.
      const bool firstServes = runs.positions[node.id.First().Index()].runs > 0;
      node.serves = node.id.alternate ? !firstServes && runs.positions[i].runs > 0 : firstServes;
    } else {
      node.serves = node.present;
    }
    node.reached = runs.cycles[i].runs > 0;
    node.defaultMs = runs.cycles[i].longestMs;
    const NodeSeen& late = runs.switchedOn[i];
    if (late.runs > 0 && late.firstMs < runs.cycles[i].longestMs) node.firstMs = late.firstMs;
  }
  const std::vector<Patterns> each = stages.empty() ? std::vector<Patterns>{Patterns{}} : stages;
  for (const Patterns& patterns : each) {
    const LightsSeen seen = WatchModel(host, patterns, WatchMs(patterns));
    for (NodeReport& node : verdict.nodes) node.lights = node.lights || seen[node.id.Index()].runs > 0;
    verdict.stages.push_back(StageJudgement(verdict, patterns, runs).Find());
  }
  verdict.nearMisses = NearMisses(model, dictionary);
  verdict.alwaysLit = AlwaysLitFrames(model);
  verdict.reasons = ReasonsOf(verdict);
  return verdict;
}

}  // namespace verdict
