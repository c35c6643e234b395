#pragma once
// What the plugin will do with a vehicle: its parsed model and texture
// dictionary, run through the plugin's own light code in the tools' host in
// memory (light_run.hpp), as facts: what each light node and each cycle does,
// and every reason that stands in the way of lighting. Words for all of it
// are verdict/words.hpp's alone.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lights/light_phases.hpp"
#include "modelfile/model.hpp"
#include "verdict/node_id.hpp"

namespace testhost {
struct ModelSpec;
}

namespace verdict {

using lights::kLightTexture;
using lights::kLitTexture;

// One material of one geometry: where a material an object shows stands.
struct MaterialSlot {
  std::uint32_t geometry = 0, slot = 0;
  friend bool operator==(const MaterialSlot& a, const MaterialSlot& b) {
    return a.geometry == b.geometry && a.slot == b.slot;
  }
  friend bool operator<(const MaterialSlot& a, const MaterialSlot& b) {
    return a.geometry != b.geometry ? a.geometry < b.geometry : a.slot < b.slot;
  }
};

// How the plugin finds a light node: the first frame with exactly its name.
std::optional<std::uint32_t> FirstFrameNamed(const modelfile::Model& model, std::string_view name);
// Every material slot of the objects on a frame, object by object.
std::vector<MaterialSlot> SlotsOn(const modelfile::Model& model, std::uint32_t frame);
// Those whose texture is kLightTexture: what the plugin switches on a node's frame.
std::vector<MaterialSlot> LightSlotsOn(const modelfile::Model& model, std::uint32_t frame);

struct NodeReport {
  NodeId id;
  std::string_view name;           // id.Name()
  bool present = false;            // a frame has exactly this name
  std::size_t frames = 0;          // frames with exactly this name; counts are for the first
  std::optional<std::uint32_t> frame;  // that first one, the frame the plugin finds
  std::size_t objects = 0;         // atomics on that frame
  // Their material slots whose texture is kLightTexture: what the plugin
  // switches to kLitTexture when it lights the node.
  std::vector<MaterialSlot> lightSlots;
  std::size_t lightMaterials = 0;  // lightSlots.size()
  // Their material slots whose texture is kLitTexture from the start: the
  // plugin never switches them, so they glow whether the lights are on or off.
  std::size_t alwaysLitMaterials = 0;
  // The colours of its light materials that hide the lit texture (a paint
  // key, or near black): the game multiplies the texture by the colour, so
  // such a light stays dark when lit.
  std::vector<modelfile::Rgba> darkLightColours;
  std::string caseVariant;         // when absent: a frame name equal to it but for letter case
  std::optional<std::uint32_t> caseVariantFrame;  // the first frame of that name
  bool serves = false;             // the plugin takes this node for its position
  bool lights = false;             // the plugin lights it in some drive, in some stage
  // The default cycles over the model's node names: how long a phase of this
  // node lasts, and the first one after switching on when the plugin cuts it
  // shorter (0 ms: a single drawing).
  std::uint32_t defaultMs = 0;
  std::optional<std::uint32_t> firstMs;
  bool reached = false;            // the default cycle lights this node at some time
  bool Visible() const { return present && lightMaterials > 0; }
};

// What one stage's cycle, or the plugin's default cycle, does with a node.
enum class NodeState : std::uint8_t {
  Lights,           // lit, and something visible switches on it (given both textures)
  ServedByOther,    // missing: the position's other name (`other`) serves it
  PatternSkips,     // the stage's pattern has no phase at its position
  PatternDark,      // missing: the stage's pattern has phases at its position, which stay dark
  CycleEmpty,       // missing: its cycle has no node at all
  HeldHere,         // missing: the default cycle stalls at its position
  NotReached,       // the default cycle stalls before its position, at `other`
  Skipped,          // missing centre: the default siren cycle skips it
  Superseded,       // found, but the position's first name (`other`) is tried first
  NoObject,         // found, but no object hangs on it
  NoLightMaterial,  // found, but none of its objects' materials use kLightTexture
};

struct NodeFinding {
  NodeState state = NodeState::Lights;
  NodeId other;                         // ServedByOther, Superseded, NotReached: as said above
  std::vector<std::uint32_t> patternMs;  // the stage's pattern phases at its position
};

// What one stage does with a cycle.
enum class CycleState : std::uint8_t {
  Pattern,      // the stage's own pattern runs
  Empty,        // no node of the cycle: nothing lights
  HeldAtStart,  // the first position has no node: the default cycle stalls there, nothing lights
  HeldOnce,     // a later position has no node: those before light once, then it stalls there
  SkipsCentre,  // no centre siren: left and right alternate
  Runs,         // the default cycle goes round
};

struct CycleFinding {
  Cycle cycle = Cycle::Siren;
  CycleState state = CycleState::Empty;
  NodeId at;  // HeldAtStart, HeldOnce: the position's first name, where it stalls
  // Pattern: the pattern and its text as written in the settings.
  lights::LightPattern pattern{};
  std::string patternText;
  // The default cycle goes round only once per switch-on, then stalls.
  bool once = false;
};

struct StageFindings {
  std::array<NodeFinding, kNodeCount> nodes;
  std::array<CycleFinding, 2> cycles;  // siren, strobe
  const CycleFinding& Of(Cycle cycle) const { return cycles[cycle == Cycle::Siren ? 0 : 1]; }
};

struct TextureNearMiss {
  std::string name;           // as written in the file
  std::string_view meant;     // kLightTexture or kLitTexture
  bool inDictionary = false;  // false: a material's texture in the model
};

// A frame with materials made with kLitTexture, which glow all the time.
struct AlwaysLitFrame {
  std::string frame;  // its name; empty for an unnamed frame
  std::size_t materials = 0;
};

// A reason that stands in the way of lighting, with the facts a fix needs.
enum class ReasonKind : std::uint8_t {
  NoLightNode,      // no frame has a light node's name
  NodeMissing,      // `node` is missing where it is needed: a cycle stalls there, a pattern's phases
                    // stay dark, or `frame` differs from its name only by letter case
  CycleHeld,        // the default `cycle` stalls at the missing `node`: at its start nothing of
                    // it lights; later (`once`), after the positions before light once
  PatternDark,      // the `cycle` pattern `pattern` of light stage `stage` lights only positions
                    // without a node
  NotReached,       // `node` found, but its cycle stalls before it, at `other`
  Superseded,       // `node` found, but `other`, the position's first name, is tried first
  PatternSkips,     // `node` found, but the `cycle` pattern of stage `stage` does not use it
  NoObject,         // `node` found, but no object hangs on it
  NoLightMaterial,  // `node` found, but none of the materials of its `objects` objects use
                    // kLightTexture; `materials` of them show kLitTexture instead
  AlwaysLit,        // `materials` materials of `frame` ("" unnamed) show kLitTexture from the start
  DictionaryLacks,  // the dictionary lacks `textures`
  TextureNearMiss,  // the texture `written` (in the dictionary when `inDictionary`, else a
                    // material's) is close to `textures[0]` but not exact
};

struct Reason {
  ReasonKind kind = ReasonKind::NoLightNode;
  NodeId node;
  Cycle cycle = Cycle::Siren;
  NodeId other;
  std::size_t stage = 0;  // 0: stage 1, or a model without stages
  std::size_t objects = 0;
  std::size_t materials = 0;
  std::string frame;
  std::vector<std::string_view> textures;
  std::string written;
  std::string pattern;
  bool once = false;
  bool inDictionary = false;
};

struct Verdict {
  std::array<NodeReport, kNodeCount> nodes;  // in kNodes order
  bool hasLightTexture = false;  // the dictionary holds kLightTexture
  bool hasLitTexture = false;    // the dictionary holds kLitTexture
  std::vector<TextureNearMiss> nearMisses;  // the dictionary's textures first, then the materials'
  std::vector<AlwaysLitFrame> alwaysLit;    // in frame order
  // One per light stage, stage 1 first; one for a model without stages.
  std::vector<StageFindings> stages;
  // Everything that keeps a light node dark or a cycle from going round, or
  // shows a light that is never switched: the model's nodes and cycles first
  // (a missing node, then the cycles, then each node in kNodes order), then
  // materials, then the dictionary. Empty when nothing stands in the way.
  std::vector<Reason> reasons;
  // What the readers read past in the model file, then in the dictionary.
  std::vector<modelfile::Damage> damage;

  // Header only, so that the words (a library of their own) need not link the light code.
  const NodeReport& Node(NodeId id) const { return nodes[id.Index()]; }
  bool TexturesPresent() const { return hasLightTexture && hasLitTexture; }
  bool AnyPresent() const {
    return std::any_of(nodes.begin(), nodes.end(), [](const NodeReport& node) { return node.present; });
  }
  bool AnyLights() const {
    return std::any_of(nodes.begin(), nodes.end(), [](const NodeReport& node) { return node.lights; });
  }
  // Some node found lights and some other node found lights in no stage.
  bool LightsPartly() const {
    return AnyLights() &&
           std::any_of(nodes.begin(), nodes.end(), [](const NodeReport& node) { return node.present && !node.lights; });
  }
  // The node the plugin takes for a position (its first name found, else
  // its second); none when the model has neither.
  std::optional<NodeId> Serving(NodeId position) const {
    for (const NodeId id : {position.First(), position.First().Other()}) {
      if (Node(id).serves) return id;
    }
    return std::nullopt;
  }
};

// The model's own patterns from the settings; null: the default cycle.
struct Patterns {
  const lights::LightPattern* siren = nullptr;
  const lights::LightPattern* strobe = nullptr;
};

// How many verdicts have been made since the program started: a test counts
// them to see a car judged once.
std::size_t Judgements();

// A model with light stages, each stage's patterns in order, stage 1 first:
// each stage's findings, and a node lights when it lights in any stage. One
// stage gives the verdict above.
Verdict JudgeStages(const modelfile::Model& model, const modelfile::Dictionary& dictionary,
                    const std::vector<Patterns>& stages);
// The same with the model's host view (HostModelOf) made once by the caller,
// who also drives it.
Verdict JudgeStages(const modelfile::Model& model, const modelfile::Dictionary& dictionary,
                    const testhost::ModelSpec& host, const std::vector<Patterns>& stages);

}  // namespace verdict
