/*
 * Turns the facts in a Verdict into English sentences and table cells, without changing the
 * verdict. WordVerdict gathers the full set: it asks NodeNote for each node's cell, VehicleLines
 * for the whole-vehicle lines and NeverLightsWords for the reasons nothing lights. Per-stage
 * wording goes through StageWords, which pairs the shared Verdict with one stage's findings; the
 * cross-stage reasons are built by free functions such as CycleReason and NodesReason. PartlyWords
 * and CarOutcomeWords word a single car's row instead. Many helpers return an empty string for
 * "nothing to say", and their callers test for that before joining.
 */
#include "verdict/words.hpp"

#include <algorithm>

#include "modelfile/chunks.hpp"
#include "modelfile/material_colour.hpp"
#include "text/text.hpp"

namespace verdict {

namespace {

using text::Quote;

// Overloads the imported text::Quote so that a node can be quoted directly; the call inside is
// qualified to reach the text version with the node's name.
std::string Quote(NodeId id) { return text::Quote(id.Name()); }

// The singular is chosen for exactly 1, so 0 takes the plural: Count(0, "object", "objects") gives
// "0 objects". The verb can be part of the words passed in, which keeps noun and verb in
// agreement.
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The separator goes before each item but the first, so an empty list gives an empty string and a
// single item comes back unchanged.
std::string Join(const std::vector<std::string>& items, const char* between) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? between : "") + items[i];
  return out;
}

const char* CycleWord(Cycle cycle) { return cycle == Cycle::Siren ? "siren" : "strobe"; }

// Expects a strobe: the left position maps to the right one, and every other position maps to the
// left.
NodeId OtherStrobe(NodeId id) {
  return PositionNode(Cycle::Strobe, id.position == lights::kStrobeLeft ? lights::kStrobeRight : lights::kStrobeLeft);
}

// Ask only when a texture is missing. With both flags set the list would be empty and the sentence
// would end after "lacks", so the callers test TexturesPresent() first.
std::string Lacking(const Verdict& verdict) {
  std::string missing;
  if (!verdict.hasLightTexture) missing = Quote(kLightTexture);
  if (!verdict.hasLitTexture) missing += (missing.empty() ? "" : " and ") + Quote(kLitTexture);
  return "the dictionary lacks " + missing;
}

// Words over one stage's findings; `verdict_` holds the facts of every stage.
class StageWords {
 public:
  // Both arguments are kept as references, so the verdict and the stage must outlive this object.
  // The stage should be one of the same verdict's, since the texts mix facts from both.
  StageWords(const Verdict& verdict, const StageFindings& stage) : verdict_(verdict), stage_(stage) {}

  // A missing node returns early, so the remark about repeated frames is added to present nodes
  // alone. It tells the reader that the object and material counts do not add up over the
  // duplicates.
  std::string Note(NodeId id) const {
    const NodeReport& node = verdict_.Node(id);
    if (!node.present) return MissingNote(id);
    std::string note = PresentNote(id);
    if (node.frames > 1) {
      note += " (" + std::to_string(node.frames) + " frames carry this name; counts are for the first)";
    }
    return note;
  }

  std::string CycleLine(Cycle cycle) const {
    const CycleFinding& found = stage_.Of(cycle);
    // A pattern is worded the same way for both cycles, so it is handled before the split.
    // SirenLine and StrobeLine therefore have no case for the Pattern state.
    if (found.state == CycleState::Pattern) return PatternLine(found);
    return cycle == Cycle::Siren ? SirenLine(found) : StrobeLine(found);
  }

 private:
  const NodeReport& Node(NodeId id) const { return verdict_.Node(id); }
  const NodeFinding& Found(NodeId id) const { return stage_.nodes[id.Index()]; }

  std::string DefaultMs(NodeId id) const { return std::to_string(Node(id).defaultMs); }

  // When the first phase of a node after switching on is shorter than the
  // cycle's: how the plugin cuts it, e.g. "; the first after switching on: one drawing".
  std::string FirstCut(NodeId id) const {
    // Tests whether firstMs holds a value, not whether it is nonzero: a stored 0 is a real cut and
    // reads "one drawing", while no value means no cut and adds no text.
    return Node(id).firstMs ? "; the first after switching on: " + FirstLength(id) : std::string();
  }
  std::string FirstLength(NodeId id) const {
    // An absent value also becomes 0 and would read "one drawing", so callers check firstMs before
    // asking for the length.
    const std::uint32_t ms = Node(id).firstMs.value_or(0);
    return ms == 0 ? "one drawing" : std::to_string(ms) + " ms";
  }

  // The lengths of the pattern's phases at a node's position, e.g. "80, 80 ms".
  std::string PatternLengths(NodeId id) const {
    std::vector<std::string> lengths;
    for (const std::uint32_t ms : Found(id).patternMs) lengths.push_back(std::to_string(ms));
    // The unit is written once after the last number, and left off when there are no phases so
    // that a bare " ms" does not appear.
    return lengths.empty() ? std::string() : Join(lengths, ", ") + " ms";
  }

  std::string MissingNote(NodeId id) const {
    const NodeReport& node = Node(id);
    const NodeFinding& found = Found(id);
    std::string note = "missing";
    if (!node.caseVariant.empty()) {
      note += ": the frame " + Quote(node.caseVariant) + " differs only in letter case, and the lookup is exact";
    }
    // Most states finish the note here. HeldHere and unlisted states leave the switch for the
    // texts below, which say that the cycle stalls at this very node.
    switch (found.state) {
      case NodeState::ServedByOther:
        // An alternate name that is missing costs nothing while the other name serves the
        // position, so it reads "not needed". A missing primary name is instead reported as
        // replaced.
        return note + (id.alternate ? "; not needed, " + Quote(found.other) + " is used"
                                    : "; " + Quote(found.other) + " is used instead");
      case NodeState::PatternSkips: return note + "; the model's pattern does not use it";
      case NodeState::PatternDark:
        return note + "; the pattern's " + id.Word() + " phases (" + PatternLengths(id) + ") stay dark";
      case NodeState::CycleEmpty:
        return note + (id.Siren() ? "; no siren node at all: the cycle stays at " +
                                        std::string(CycleStart(Cycle::Siren).Word()) + " and nothing lights"
                                  : std::string("; the vehicle has no strobes"));
      case NodeState::NotReached:
        return note + "; the cycle never gets this far, it stalls at " + found.other.Word();
      case NodeState::Skipped:
        // Alternation is claimed only if some node serves the right position. Without one, left
        // and right cannot take turns, so the note says no more than that the centre is skipped.
        return note + (verdict_.Serving(PositionNode(Cycle::Siren, lights::kSirenRight))
                           ? "; the centre is skipped and the cycle alternates left and right"
                           : "; the centre is skipped");
      case NodeState::HeldHere:
      default: break;
    }
    // Where the cycle stalls decides how much is lost: at its starting position nothing lights at
    // all, while at a later one the phases before it have already had their turn.
    if (id.Siren()) {
      return note + (id.Starts() ? "; the siren cycle stalls at " + std::string(id.Word()) + ", so no siren lights"
                                 : "; the cycle stalls at the " + std::string(id.Word()) +
                                       " phase: nothing more lights until the lights are switched off and on");
    }
    return note + (id.Starts() ? std::string("; the strobe cycle stalls at this phase, so no strobe lights")
                               : "; the strobe cycle stalls at this phase after " + Quote(CycleStart(Cycle::Strobe)) +
                                     " lights once");
  }

  std::string PresentNote(NodeId id) const {
    const NodeFinding& found = Found(id);
    // Comes before the texture test, because a node whose other name is tried first stays dark
    // whatever the dictionary holds.
    if (found.state == NodeState::Superseded) {
      return "found, but " + Quote(found.other) + " is tried first, so this node never lights";
    }
    // Missing textures outrank the remaining states, since those describe what would light and
    // nothing can light without both. From here on the notes may assume that the dictionary is
    // complete.
    if (!verdict_.TexturesPresent()) return "found, but the vehicle never lights: " + Lacking(verdict_);
    const bool pattern = stage_.Of(id.cycle).state == CycleState::Pattern;
    // Each case here is a reason for the node to stay dark. Whatever leaves the switch is worded
    // below as a node that lights.
    switch (found.state) {
      case NodeState::PatternSkips: return "found, but the model's pattern does not use it";
      case NodeState::NotReached:
        return id.Siren() ? "found, but the siren cycle stalls at " + std::string(found.other.Word()) +
                                " before reaching it"
                          : "found, but the strobe cycle stalls at " + Quote(found.other) + " before reaching it";
      case NodeState::NoObject: return "found, but no object hangs on it, so nothing visible switches on it";
      case NodeState::NoLightMaterial: return NoLightMaterial(Node(id));
      default: break;
    }
    // Pattern phases carry their own lengths, so this returns before the default-cycle wording,
    // which relies on defaultMs and firstMs.
    if (pattern) {
      return "lights in the pattern's " + std::string(id.Word()) + " phases (" + PatternLengths(id) + "): " +
             Switches(id);
    }
    const bool once = stage_.Of(id.cycle).once;
    // Lit only once per switch-on, a node lasts what its first phase lasts.
    const std::string length = once && Node(id).firstMs ? FirstLength(id) : DefaultMs(id) + " ms";
    std::string note;
    if (id.Siren()) {
      note = "lights for " + length + " in the " + id.Word() + " phase";
      if (once) note += ", once per switch-on before the cycle stalls";
    } else if (!once) {
      // The other strobe may take its turn with nothing visible on it. Saying so keeps the reader
      // from expecting two flashing lights.
      note = "lights for " + length + ", alternating with the other strobe" +
             (Node(OtherStrobe(id)).Visible() ? "" : ", on which nothing visible switches");
    } else {
      note = "lights once for " + length + " per switch-on, then the strobe cycle stalls";
    }
    // FirstCut is left out for a node lit once, as the length above is already that of the first
    // phase and would be told twice.
    return note + ": " + Switches(id) + (once ? std::string() : FirstCut(id));
  }

  static std::string NoLightMaterial(const NodeReport& node) {
    const std::string none = "found, but none of the materials of its " + Count(node.objects, "object", "objects") +
                             " use " + Quote(kLightTexture);
    // Without the light texture the plugin has nothing to switch, yet materials that carry the lit
    // texture still glow. The two cases are kept apart so that a constantly glowing node is not
    // described as dark.
    if (node.alwaysLitMaterials == 0) return none + ", so nothing visible switches on it";
    return none + ", so the plugin switches nothing on it; " +
           (node.alwaysLitMaterials == 1 ? "its material showing " : "its materials showing ") + Quote(kLitTexture) +
           " glow all the time, whether the lights are on or off";
  }

  std::string Switches(NodeId id) const {
    const NodeReport& node = Node(id);
    std::string text =
        Count(node.lightMaterials, "material switches", "materials switch") + " to " + Quote(kLitTexture);
    // "Others" are counted in addition to the switching materials: 2 light and 1 always lit give
    // "2 materials switch to …; 1 other glows all the time". The details follow in the lines made
    // by Hints.
    if (node.alwaysLitMaterials > 0) {
      text += "; " + Count(node.alwaysLitMaterials, "other glows", "others glow") + " all the time (see below)";
    }
    return text;
  }

  // A siren position's phase: its word, the node serving it and how long it lasts.
  std::string Phase(std::size_t position) const {
    const NodeId at = PositionNode(Cycle::Siren, position);
    // The node that really serves the position supplies the name and the timing, which may be the
    // alternate. If none does, the position's own node stands in, so the call still yields text
    // for an unserved position.
    const NodeId node = verdict_.Serving(at).value_or(at);
    return std::string(at.Word()) + " (" + Quote(node) + ", " + DefaultMs(node) + " ms" + FirstCut(node) + ")";
  }

  std::string SirenLine(const CycleFinding& found) const {
    // Built before the state is known because several cases use it. For the states in which no
    // siren lights the text is simply dropped.
    const std::string left = Phase(lights::kSirenLeft);
    switch (found.state) {
      case CycleState::Empty:
        return "sirens: no siren node at all, so the cycle stays at " + std::string(CycleStart(Cycle::Siren).Word()) +
               " and nothing lights";
      case CycleState::HeldAtStart:
        return "sirens: no " + std::string(found.at.Word()) + " node (" + Quote(found.at) + " or " +
               Quote(found.at.Other()) + "), so the cycle stalls at " + found.at.Word() + " and no siren lights";
      case CycleState::HeldOnce: {
        // The stall lies beyond the left phase, so what lit before it depends on the centre: with
        // a node there, left and centre each light once; without one, left alone does.
        const bool centre = verdict_.Serving(PositionNode(Cycle::Siren, lights::kSirenCentre)).has_value();
        const std::string lit =
            centre ? left + " and " + Phase(lights::kSirenCentre) + " light once" : left + " lights once";
        return "sirens: no " + std::string(found.at.Word()) + " node (" + Quote(found.at) + " or " +
               Quote(found.at.Other()) + "): " + lit + ", then the cycle stalls at the " + found.at.Word() +
               " phase and nothing more lights until the lights are switched off and on";
      }
      // The arrow chain goes straight from left to right and omits the centre, unlike the full
      // three-phase chain at the end, which serves every state not handled in this switch.
      case CycleState::SkipsCentre:
        return "sirens: no centre node, so the centre is skipped and the cycle alternates left and right: " + left +
               " → " + Phase(lights::kSirenRight) + " → left, repeating";
      default: break;
    }
    return "sirens: " + left + " → " + Phase(lights::kSirenCentre) + " → " + Phase(lights::kSirenRight) +
           " → left, repeating";
  }

  std::string StrobeLine(const CycleFinding& found) const {
    const NodeId left = PositionNode(Cycle::Strobe, lights::kStrobeLeft);
    const NodeId right = PositionNode(Cycle::Strobe, lights::kStrobeRight);
    const std::string leftName = Quote(left);
    const std::string rightName = Quote(right);
    switch (found.state) {
      case CycleState::Empty: return "strobes: no strobe node, so no strobe lights";
      case CycleState::HeldAtStart:
        return "strobes: no " + Quote(found.at) +
               ", so the strobe cycle stalls at its first phase and no strobe lights";
      case CycleState::HeldOnce: {
        // A stalled cycle shows the left strobe for its first phase and no longer, so a cut length
        // replaces the default one, as in PresentNote.
        const std::string length = Node(left).firstMs ? FirstLength(left) : DefaultMs(left) + " ms";
        return "strobes: " + leftName + " lights once for " + length +
               ", then the strobe cycle stalls at the missing " + Quote(found.at);
      }
      default: break;
    }
    // Only the left strobe has a cut to report, because the strobe cycle begins with it. The text
    // names the node, since it may follow a sentence about both.
    const std::string cut =
        Node(left).firstMs ? "; the first " + leftName + " after switching on: " + FirstLength(left) : std::string();
    // What the text says must be what shows: a strobe with nothing visible on it does not flash.
    const bool leftShows = Node(left).Visible();
    const bool rightShows = Node(right).Visible();
    if (!leftShows && !rightShows) {
      return "strobes: the cycle runs on " + leftName + " and " + rightName +
             ", but nothing visible switches on either, so no strobe shows";
    }
    // One visible strobe out of two looks like a single blinking light: with 400 ms it reads "lit
    // 400 ms, then dark as long". The cut belongs to the left strobe, so it is added only when
    // that is the one showing.
    if (!leftShows || !rightShows) {
      return "strobes: only " + (leftShows ? leftName : rightName) + " shows, lit " + DefaultMs(left) +
             " ms, then dark as long, as nothing visible switches on " + (leftShows ? rightName : leftName) +
             (leftShows ? cut : std::string());
    }
    return "strobes: " + leftName + " and " + rightName + " alternate every " + DefaultMs(left) + " ms" + cut;
  }

  // A pattern's phases in words: each lit node or dark, with its length.
  std::string PatternLine(const CycleFinding& found) const {
    std::string line = std::string(found.cycle == Cycle::Siren ? "sirens" : "strobes") + ": the model's pattern \"" +
                       found.patternText + "\": ";
    // The count stored with the pattern bounds the loop, and phases are told in their stored
    // order.
    for (std::size_t k = 0; k < found.pattern.count; ++k) {
      const lights::PatternPhase& phase = found.pattern.phases[k];
      const std::optional<NodeId> node = PhaseNode(phase, found.cycle);
      std::string shown = "dark";
      // There are three outcomes: a phase without a node is dark by design, a phase whose position
      // has a node names the one serving it, and a phase whose position has none shows the
      // position's word and "(no node, dark)".
      if (node) {
        const std::optional<NodeId> serving = verdict_.Serving(*node);
        shown = serving ? Quote(*serving) : std::string(node->Word()) + " (no node, dark)";
      }
      // Every phase ends in an arrow, the last one too, because the closing text starts with
      // "repeating". Two phases of 80 ms, one lit and one dark, read "… 80 ms → dark 80 ms →
      // repeating".
      line += shown + " " + std::to_string(phase.ms) + " ms → ";
    }
    return line + "repeating; each phase lasts its own length, also the first after switching on, and a "
                  "missing node leaves its phases dark";
  }

  const Verdict& verdict_;
  const StageFindings& stage_;
};

std::string DictionaryLine(const Verdict& verdict) {
  if (verdict.TexturesPresent()) return "the dictionary holds " + Quote(kLightTexture) + " and " + Quote(kLitTexture);
  return Lacking(verdict) + ", so the vehicle never lights";
}

// Whose the damaged chunk is, as a model maker finds it: by the index of the
// object in the model or the dictionary.
std::string OwnerWords(const modelfile::Damage& damage) {
  const std::string index = std::to_string(damage.index);
  switch (damage.owner) {
    case modelfile::Damage::Owner::kClump:
      return "the clump";
    case modelfile::Damage::Owner::kFrame:
      return "frame " + index;
    case modelfile::Damage::Owner::kGeometry:
      return "geometry " + index;
    case modelfile::Damage::Owner::kMaterial:
      return "material " + index + " of geometry " + std::to_string(damage.geometry);
    case modelfile::Damage::Owner::kTexture:
      return "the texture of material " + index + " of geometry " + std::to_string(damage.geometry);
    case modelfile::Damage::Owner::kAtomic:
      return "atomic " + index;
    case modelfile::Damage::Owner::kDictionary:
      return "the texture dictionary";
    case modelfile::Damage::Owner::kTextureNative:
      return "texture " + index + " of the texture dictionary";
  }
  return {};
}

// "offset 0x…: Extension of atomic 2 runs 12 bytes past its parent; read as far as it goes".
std::string DamageLine(const modelfile::Damage& damage) {
  const std::string owner = OwnerWords(damage);
  const std::string bytes = std::to_string(damage.bytes) + (damage.bytes == 1 ? " byte" : " bytes");
  std::string line = "offset " + text::Hex(damage.at) + ": ";
  // Stray bytes form no chunk, so there is no type to name and the sentence ends here. A single
  // byte takes "is": "1 byte at the end of atomic 2 is too few for a chunk; skipped".
  if (damage.kind == modelfile::Damage::Kind::kStrayBytes) {
    return line + bytes + " at the end of " + (damage.inExtension ? "the Extension of " : "") + owner +
           (damage.bytes == 1 ? " is" : " are") + " too few for a chunk; skipped";
  }
  const std::string_view known = modelfile::chunk::Name(damage.type);
  // A chunk type without a known name is shown as its hexadecimal number, so the line still
  // identifies it.
  line += known.empty() ? "chunk " + text::Hex(damage.type) : std::string(known);
  // In this branch damage.bytes is the overrun past the parent's end, whereas for stray bytes it
  // is the number left over.
  return line + (damage.inExtension ? " in the Extension of " : " of ") + owner + " runs " + bytes +
         " past its parent; " + (damage.read ? "read as far as it goes" : "not read");
}

// The lines after the cycles': the damage the readers read past, letter
// case, near misses, always-lit materials.
std::vector<std::string> Hints(const Verdict& verdict) {
  std::vector<std::string> lines;
  for (const modelfile::Damage& damage : verdict.damage) lines.push_back(DamageLine(damage));
  for (const NodeReport& node : verdict.nodes) {
    // Tested for every node, present or not, as the variant is a separate frame that can exist
    // beside a correctly named one.
    if (!node.caseVariant.empty()) {
      lines.push_back("the frame " + Quote(node.caseVariant) + " differs only in letter case from " +
                      Quote(node.name) + "; names are matched exactly");
    }
  }
  for (const TextureNearMiss& miss : verdict.nearMisses) {
    // The side matters to the reader: a near miss in the dictionary means a texture to rename
    // there, while one in the model means a material that the plugin will not switch.
    lines.push_back(miss.inDictionary ? "the dictionary's texture " + Quote(miss.name) + " is close to " +
                                            Quote(miss.meant) + " but not exact; names are matched exactly"
                                      : "a material uses the texture " + Quote(miss.name) + ", close to " +
                                            Quote(miss.meant) + " but not exact, so it never switches");
  }
  for (const NodeReport& node : verdict.nodes) {
    // One line per recorded colour, so a node with two such colours gives two lines. The bracketed
    // cause depends on IsPaintKey; a colour that is no paint key is called near black.
    for (const modelfile::Rgba& colour : node.darkLightColours) {
      lines.push_back(Quote(node.name) + ": a light material's colour " + std::to_string(colour.r) + "," +
                      std::to_string(colour.g) + "," + std::to_string(colour.b) + " hides the lit texture (" +
                      (modelfile::IsPaintKey(colour) ? "a paint key, replaced by the body colour" : "near black") +
                      "): in the game it stays dark when lit; make the material white");
    }
  }
  for (const AlwaysLitFrame& frame : verdict.alwaysLit) {
    // The count steers four separate choices of words, so a change to this sentence has to keep
    // noun, verb and pronouns in step for 1 and for more.
    const std::size_t count = frame.materials;
    lines.push_back((count == 1 ? "a material" : std::to_string(count) + " materials") + " of " +
                    (frame.frame.empty() ? std::string("an unnamed frame") : "the frame " + Quote(frame.frame)) +
                    (count == 1 ? " shows " : " show ") + Quote(kLitTexture) + " all the time, so " +
                    (count == 1 ? "it glows" : "they glow") + " whether the lights are on or off: give " +
                    (count == 1 ? "it " : "them ") + Quote(kLightTexture) + " instead, which the plugin switches to " +
                    Quote(kLitTexture) + " while the light is lit");
  }
  return lines;
}

// Keeps the order of kNodes, which is thus the order in which the reasons name nodes. A node
// counts as soon as its frame exists, even if another name serves the position.
std::vector<NodeId> PresentIn(const Verdict& verdict, Cycle cycle) {
  std::vector<NodeId> nodes;
  for (const NodeId id : kNodes) {
    if (id.cycle == cycle && verdict.Node(id).present) nodes.push_back(id);
  }
  return nodes;
}

std::string Names(const std::vector<NodeId>& nodes) {
  std::vector<std::string> names;
  for (const NodeId id : nodes) names.push_back(Quote(id));
  return Join(names, ", ");
}

// Why the nodes of one cycle light nothing, as stage 1 shows it: the default
// cycle stays at its missing first node, the pattern lights no node the model
// has, or the nodes it does light have no material to switch. Empty when the
// cycle has no node.
std::string CycleReason(const Verdict& verdict, Cycle cycle) {
  if (PresentIn(verdict, cycle).empty()) return {};
  const StageFindings& stage = verdict.stages.front();
  const CycleFinding& found = stage.Of(cycle);
  const bool siren = cycle == Cycle::Siren;
  std::vector<NodeId> reached;
  if (found.state == CycleState::Pattern) {
    for (const NodeId id : PresentIn(verdict, cycle)) {
      // Requiring the node to serve its own position drops one that is superseded by its other
      // name, and a nonempty patternMs drops one that the pattern does not use.
      if (verdict.Serving(id) == id && !stage.nodes[id.Index()].patternMs.empty()) reached.push_back(id);
    }
    if (reached.empty()) {
      return std::string("the model's ") + CycleWord(cycle) + " pattern \"" + found.patternText +
             "\" lights only positions the model has no node for";
    }
  } else {
    if (found.state == CycleState::HeldAtStart) {
      const NodeId at = found.at;
      // A siren position can be filled under two names, so both are given as missing, but the
      // advice proposes just the one that the finding holds. A strobe has a single name to report.
      return siren ? "the siren cycle begins at the " + std::string(at.Word()) +
                         " node and never leaves it, and the model has neither " + Quote(at) + " nor " +
                         Quote(at.Other()) + ": add a frame named " + Quote(at) + " for the " + at.Word() +
                         " siren light"
                   : "the strobe cycle begins at " + Quote(at) +
                         " and never leaves it, and the model has no such node: add a frame named " + Quote(at) +
                         " for the " + at.Word() + " strobe";
    }
    for (const NodeId id : PresentIn(verdict, cycle)) {
      if (verdict.Node(id).reached) reached.push_back(id);
    }
    // The cycle has nodes, but none that it reaches, and no stall at the start explains it. The
    // empty result leaves the wording to the caller's other reasons or its fallback.
    if (reached.empty()) return {};
  }
  // A node with no object has no material to give anything: pieces of
  // the car go under it.
  std::vector<NodeId> empty;
  for (const NodeId id : reached) {
    if (verdict.Node(id).objects == 0) empty.push_back(id);
  }
  // Given only when every reached node is without objects. If one of two has an object, the advice
  // is about materials instead, since there is already something to give the texture to.
  if (empty.size() == reached.size()) {
    return Names(empty) + (empty.size() == 1 ? " has no object" : " have no object") +
           ": put pieces of the car under " + (empty.size() == 1 ? "it" : "them");
  }
  // A single node with always-lit materials is enough to add the remark, because its owner sees a
  // glow and may take it for a working light.
  const bool glowing = std::any_of(reached.begin(), reached.end(),
                                   [&](NodeId id) { return verdict.Node(id).alwaysLitMaterials > 0; });
  return std::string(siren ? "the siren nodes " : "the strobe nodes ") +
         (found.state == CycleState::Pattern ? "the pattern lights (" : "the cycle reaches (") + Names(reached) +
         ") have no object with a material using " + Quote(kLightTexture) +
         ": give those lights' materials that texture" +
         (glowing ? " instead of " + Quote(kLitTexture) + ", which glows all the time and is never switched" : "");
}

// What keeps the model's own nodes dark, whatever the dictionary holds; empty
// when some node would light once it holds both textures.
std::string NodesReason(const Verdict& verdict) {
  // With no node at all there is no cycle to analyse, so the advice lists the frame names for
  // every siren position and, as the alternative, every strobe position.
  if (!verdict.AnyPresent()) {
    std::vector<NodeId> bar;
    for (std::size_t p = 0; p < lights::kSirenPositions.size(); ++p) bar.push_back(PositionNode(Cycle::Siren, p));
    std::vector<NodeId> strobes;
    for (std::size_t p = 0; p < lights::kStrobePositions.size(); ++p) strobes.push_back(PositionNode(Cycle::Strobe, p));
    return "the model has no light node: name the frames of its lights " + Names(bar) + " (or " + Names(strobes) + ")";
  }
  // All stages are searched, because a node that lights in a later one is enough to clear the
  // nodes of blame. The reasons below then look at the first stage alone.
  for (const StageFindings& stage : verdict.stages) {
    for (const NodeId id : kNodes) {
      if (verdict.Node(id).present && stage.nodes[id.Index()].state == NodeState::Lights) return {};
    }
  }
  const StageFindings& first = verdict.stages.front();
  // Two starts missing at once get one sentence with one remedy, adding the siren node, rather
  // than two separate demands. If just one cycle is held at its start, the loop below explains it.
  if (first.Of(Cycle::Siren).state == CycleState::HeldAtStart &&
      first.Of(Cycle::Strobe).state == CycleState::HeldAtStart) {
    const NodeId siren = first.Of(Cycle::Siren).at;
    const NodeId strobe = first.Of(Cycle::Strobe).at;
    return "neither cycle can start: the sirens start at " + Quote(siren) + " (or " + Quote(siren.Other()) +
           ") and the strobes at " + Quote(strobe) + "; add the missing " + siren.Word() + " node";
  }
  // Each cycle with nodes says what keeps it dark.
  std::vector<std::string> reasons;
  // A cycle without nodes returns an empty reason and is skipped, so a car with strobes only is
  // not told about its sirens. The order puts sirens first.
  for (const Cycle cycle : {Cycle::Siren, Cycle::Strobe}) {
    const std::string reason = CycleReason(verdict, cycle);
    if (!reason.empty()) reasons.push_back(reason);
  }
  return Join(reasons, "; ");
}

std::string DictionaryReason(const Verdict& verdict) {
  if (verdict.TexturesPresent()) return {};
  // Handled first so that below exactly one texture is missing, and the other can be named as the
  // place beside which to add it.
  if (!verdict.hasLightTexture && !verdict.hasLitTexture) {
    return "the texture dictionary lacks " + Quote(kLightTexture) + " and " + Quote(kLitTexture) + ": add both";
  }
  const std::string_view missing = verdict.hasLightTexture ? kLitTexture : kLightTexture;
  const std::string_view held = verdict.hasLightTexture ? kLightTexture : kLitTexture;
  return "the texture dictionary lacks " + Quote(missing) + ": add it beside " + Quote(held);
}

std::string FoundLine(const Verdict& verdict) {
  std::vector<std::string> found;
  for (const NodeReport& node : verdict.nodes) {
    if (!node.present) continue;
    std::string name(node.name);
    // The missing object is tested first because it also means no light materials; in the other
    // order such a node would get the less useful remark.
    if (node.objects == 0) name += " (no object)";
    else if (node.lightMaterials == 0) name += " (no light material)";
    found.push_back(name);
  }
  return "light nodes found: " + (found.empty() ? std::string("none") : Join(found, ", "));
}

// The found nodes of a cycle that light in no stage, quoted, with the verb agreeing.
std::string DarkNodes(const Verdict& verdict, Cycle cycle) {
  std::vector<NodeId> dark;
  for (const NodeId id : PresentIn(verdict, cycle)) {
    // Uses the node's result over the whole verdict rather than one stage's state, so a node that
    // lights in any stage is not called dark.
    if (!verdict.Node(id).lights) dark.push_back(id);
  }
  if (dark.empty()) return {};
  return Names(dark) + (dark.size() == 1 ? " never lights" : " never light");
}

// A reason in the few words of a pack row, for one that keeps a found node
// dark; empty for any other.
std::string DarkWords(const Verdict& verdict, const Reason& reason) {
  // Quoted up front for the cases below; not every sentence uses it. An empty result tells
  // PartlyWords to try the next reason.
  const std::string node = Quote(reason.node);
  const char* cycle = CycleWord(reason.cycle);
  switch (reason.kind) {
    case ReasonKind::CycleHeld: {
      const std::string dark = DarkNodes(verdict, reason.cycle);
      // A cycle that ran once before stalling did light something, so its stall is not offered
      // here as the cause. The same holds when no found node stays dark, as the sentence would
      // lack its second half.
      if (reason.once || dark.empty()) return {};
      const std::string where =
          reason.node.Siren()
              ? std::string(reason.node.Word()) + ", where the model has neither " + node + " nor " +
                    Quote(reason.node.Other())
              : "the missing " + node;
      return std::string("the ") + cycle + " cycle stalls at " + where + ", so " + dark;
    }
    case ReasonKind::PatternDark: {
      // The sentence ends with the dark nodes and their verb, such as "… so \"siren_l\" never
      // lights", and so needs at least one.
      const std::string dark = DarkNodes(verdict, reason.cycle);
      if (dark.empty()) return {};
      return std::string("the model's ") + cycle + " pattern \"" + reason.pattern +
             "\" lights only positions the model has no node for, so " + dark;
    }
    case ReasonKind::NotReached:
      return node + " never lights: the " + cycle + " cycle stalls at " +
             (reason.node.Siren() ? std::string(reason.other.Word()) : Quote(reason.other)) + " before reaching it";
    case ReasonKind::Superseded: return node + " never lights: " + Quote(reason.other) + " is tried first";
    case ReasonKind::PatternSkips: return node + " never lights: the model's " + cycle + " pattern does not use it";
    case ReasonKind::NoObject: return node + " never lights: no object hangs on it";
    case ReasonKind::NoLightMaterial:
      // A nonzero count marks a node whose materials already show the lit texture. Such a node
      // does glow, so the text says that instead of "never lights" and tells which texture to
      // swap.
      if (reason.materials > 0) {
        return node + " glows all the time, whether the lights are on or off: give " +
               (reason.materials == 1 ? std::string("its material ")
                                      : "its " + std::to_string(reason.materials) + " materials ") +
               Quote(kLightTexture) + " instead of " + Quote(kLitTexture);
      }
      return node + " never lights: none of the materials of its " + Count(reason.objects, "object", "objects") +
             " use " + Quote(kLightTexture);
    default: return {};
  }
}

}  // namespace

std::string NodeNote(const Verdict& verdict, NodeId id) {
  std::vector<std::string> notes;
  for (const StageFindings& stage : verdict.stages) notes.push_back(StageWords(verdict, stage).Note(id));
  // Equal notes collapse into one, so a single-stage model, or stages that agree, gets no stage
  // numbers. The front note is read unconditionally, so at least one stage is needed.
  if (std::all_of(notes.begin(), notes.end(), [&](const std::string& note) { return note == notes.front(); })) {
    return notes.front();
  }
  std::string note;
  for (std::size_t s = 0; s < notes.size(); ++s) {
    // Stages are stored from 0 but shown from 1. If one of three differs, all three are listed,
    // including the two that read alike.
    note += (s ? "; stage " : "stage ") + std::to_string(s + 1) + ": " + notes[s];
  }
  return note;
}

std::vector<std::string> VehicleLines(const Verdict& verdict) {
  std::vector<std::string> lines{DictionaryLine(verdict)};
  // The prefix appears only if there is more than one stage. Two stages give five lines before the
  // hints: one for the dictionary and two for each stage.
  const bool staged = verdict.stages.size() > 1;
  for (std::size_t s = 0; s < verdict.stages.size(); ++s) {
    const std::string stage = staged ? "stage " + std::to_string(s + 1) + " " : "";
    const StageWords words(verdict, verdict.stages[s]);
    lines.push_back(stage + words.CycleLine(Cycle::Siren));
    lines.push_back(stage + words.CycleLine(Cycle::Strobe));
  }
  const std::vector<std::string> hints = Hints(verdict);
  lines.insert(lines.end(), hints.begin(), hints.end());
  return lines;
}

std::string NeverLightsWords(const Verdict& verdict) {
  // A car with a lit node gets no sentence, which is what callers test. The reasons below assume
  // that nothing lights.
  if (verdict.AnyLights()) return {};
  std::vector<std::string> reasons;
  // Both reasons can apply together, and both are then given, so that fixing the model does not
  // merely uncover the missing textures.
  for (const std::string& reason : {NodesReason(verdict), DictionaryReason(verdict)}) {
    if (!reason.empty()) reasons.push_back(reason);
  }
  // Catches a car that stays dark although neither helper found a cause, so the sentence never
  // begins with its closing clause.
  if (reasons.empty()) {
    reasons.push_back("no light node that the cycles reach has an object with a material using " +
                      Quote(kLightTexture) + ": give the lights' materials that texture");
  }
  return Join(reasons, "; ") + ", or this car never lights";
}

std::string PartlyWords(const Verdict& verdict) {
  // Reasons are tried in the order in which the verdict lists them, and those without a short
  // wording are passed over. If none has one, the result is empty.
  for (const Reason& reason : verdict.reasons) {
    std::string words = DarkWords(verdict, reason);
    if (!words.empty()) return words;
  }
  return {};
}

VerdictWords WordVerdict(const Verdict& verdict) {
  VerdictWords words;
  // Each row below must have as many cells as this head, in the same order, because the cells are
  // matched to the titles by position alone.
  words.head = {"node", "found", "objects", "light materials", "what the plugin does"};
  for (const NodeReport& node : verdict.nodes) {
    // A missing node shows "-" in place of its counts, so that it is not mistaken for a node that
    // exists with 0 objects. Its note is still filled in, as that explains the effect of the
    // absence.
    const bool present = node.present;
    words.rows.push_back({std::string(node.name), present ? "yes" : "no",
                          present ? std::to_string(node.objects) : "-",
                          present ? std::to_string(node.lightMaterials) : "-", NodeNote(verdict, node.id)});
  }
  words.legend =
      "(light materials: material slots of the node's objects whose texture is " + Quote(kLightTexture) + ")";
  words.lines = VehicleLines(verdict);
  words.neverLights = NeverLightsWords(verdict);
  words.found = FoundLine(verdict);
  // The same hints also close words.lines. This separate copy serves the view of a dark car, which
  // does not show those lines.
  words.hints = Hints(verdict);
  return words;
}

std::string CarOutcomeWords(CarLights lights, const std::vector<std::string>& lit, const std::string& detail) {
  // The lit names are used for a fully lit car and the detail for the partly and never cases, so
  // callers may leave the unused argument empty. The case without light nodes uses neither and
  // leaves the switch, like an unlisted value.
  switch (lights) {
    case CarLights::lights: return "lights: " + Join(lit, ", ");
    case CarLights::partly: return "lights partly: " + detail;
    case CarLights::never: return "never lights: " + detail;
    case CarLights::noLightNodes: break;
  }
  return "no light nodes";
}

}  // namespace verdict
