#include "mend/mend.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <variant>

#include "lights/light_phases.hpp"
#include "mend/light_texture.hpp"
#include "modelfile/edit.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/reader.hpp"
#include "text/text.hpp"
#include "verdict/node_id.hpp"
#include "verdict/verdict.hpp"

namespace mend {

namespace {

using lights::kLightTexture;
using lights::kLitTexture;
using text::Lower;
using text::Quote;

using verdict::NodeId;

// The light node a name names exactly; none for any other name.
std::optional<NodeId> NodeNamed(std::string_view name) {
  for (const NodeId& id : verdict::kNodes) {
    if (id.Name() == name) return id;
  }
  return std::nullopt;
}

bool IsLightNodeName(std::string_view name) { return NodeNamed(name).has_value(); }

// Where a position's light sits: -1 left of the car's centre line, 0 on it,
// 1 right of it.
int Side(NodeId position) {
  const std::string_view word = position.Word();
  return word == lights::kSirenPositions[lights::kSirenLeft].word    ? -1
         : word == lights::kSirenPositions[lights::kSirenRight].word ? 1
                                                                      : 0;
}

// How likely a frame is the light at a position: its name first (the words
// model makers use for lights and for that side), then which side of the
// car's centre line it sits.
int Likelihood(const std::string& frame, const modelfile::Placement& place, NodeId position) {
  const bool siren = position.Siren();
  const int sideOf = Side(position);
  const std::string name = Lower(frame);
  int score = 0;
  for (const char* word : {"siren", "light", "lamp", "strobe", "flash", "beacon"}) {
    if (name.find(word) != std::string::npos) score += 4;
  }
  if (siren && name.find("siren") != std::string::npos) score += 4;
  if (!siren && name.find("strobe") != std::string::npos) score += 4;
  const std::string side = sideOf < 0 ? "l" : sideOf > 0 ? "r" : "c";
  const std::string word = sideOf < 0 ? "left" : sideOf > 0 ? "right" : "cent";
  if (name.size() >= 2 && name.compare(name.size() - 2, 2, "_" + side) == 0) score += 6;
  if (name.find(word) != std::string::npos) score += 6;
  if (std::isfinite(place.position.x)) {
    const float x = place.position.x;
    const bool onSide = sideOf < 0 ? x < -0.05f : sideOf > 0 ? x > 0.05f : std::fabs(x) <= 0.05f;
    if (onSide) score += 2;
  }
  return score;
}

// The positions (by their first name) where the check finds a node wanting:
// missing with no look-alike frame, or a cycle held there.
std::set<std::string> Wanted(const verdict::Verdict& verdict) {
  std::set<std::string> wanted;
  for (const verdict::Reason& reason : verdict.reasons) {
    const bool missing = reason.kind == verdict::ReasonKind::NodeMissing && reason.frame.empty();
    if (missing || reason.kind == verdict::ReasonKind::CycleHeld)
      wanted.insert(std::string(reason.node.First().Name()));
  }
  return wanted;
}

// ---- the plan ----

// A texture a fix adds to the dictionary, in the dictionary's platform and
// with its stamp; its pixels are encoded when the fix is applied.
struct NewTexture {
  std::string name;
  modelfile::Image image;
  std::uint32_t levels = modelfile::kAllLevels;
  std::uint32_t platform = modelfile::raster::kD3D9;
  std::uint32_t stamp = 0;
  // Linear filtering, wrapped: what light textures use.
  std::uint8_t filter = 2, addressing = 0x11;
};

// A fix and the edits that make it.
struct Step {
  Fix fix;
  modelfile::ModelEdits model;
  std::vector<modelfile::TextureRename> textureRenames;
  std::vector<NewTexture> newTextures;
  // The edits differ from the files as given; a fix that waits for a choice
  // has none.
  bool HasEdits() const {
    return !model.renames.empty() || !model.textures.empty() || !model.materials.empty() ||
           !textureRenames.empty() || !newTextures.empty();
  }
};

Step WaitingStep(Fix fix) { return Step{std::move(fix), {}, {}, {}}; }

// A fix of that kind for that node, changing `from` to `to`.
Fix FixOf(FixKind kind, std::string node, std::string from = {}, std::string to = {}) {
  Fix fix;
  fix.kind = kind;
  fix.node = std::move(node);
  fix.from = std::move(from);
  fix.to = std::move(to);
  return fix;
}

// The car as read, where its frames stand, and what the check made of it.
struct Car {
  const check::Car& read;
  std::string_view modelBytes, modelName, dictionaryBytes, dictionaryName;
  const modelfile::Model& model;
  const modelfile::Dictionary& dictionary;
  std::vector<modelfile::Placement> places;
  const verdict::Verdict& before;
};

// The steps in the order their fixes are listed, with what the steps so far
// make of the model's names.
class Plan {
 public:
  explicit Plan(const Car& car) : car_(car) {
    for (const auto& frame : car.model.frames) {
      names_.push_back(frame.name);
      if (IsLightNodeName(frame.name)) nodes_.insert(frame.name);
    }
  }

  std::vector<Step> steps;

  void Add(Step step) {
    for (const modelfile::FrameRename& rename : step.model.renames) {
      names_[rename.frame] = rename.name;
      renamed_.insert(rename.frame);
      nodes_.insert(rename.name);
    }
    steps.push_back(std::move(step));
  }
  bool Renamed(std::uint32_t frame) const { return renamed_.count(frame) != 0; }
  // Some light node names a frame once the renames are made.
  bool HasNodes() const { return !nodes_.empty(); }
  // A frame of the model will be a light node at the position.
  bool Serves(NodeId position) const {
    return nodes_.count(std::string(position.First().Name())) != 0 ||
           nodes_.count(std::string(position.Other().Name())) != 0;
  }
  // The first frame named `node` once the renames are made: the one the
  // plugin finds.
  std::optional<std::uint32_t> NodeFrame(std::string_view node) const {
    for (std::size_t f = 0; f < names_.size(); ++f) {
      if (names_[f] == node) return static_cast<std::uint32_t>(f);
    }
    return std::nullopt;
  }
  // Every light node's frame: the renamed ones in the order of the steps,
  // then the model's own.
  std::vector<std::pair<std::string, std::uint32_t>> NodeFrames() const {
    std::vector<std::pair<std::string, std::uint32_t>> frames;
    for (const Step& step : steps) {
      for (const modelfile::FrameRename& rename : step.model.renames) frames.emplace_back(rename.name, rename.frame);
    }
    for (std::size_t f = 0; f < car_.model.frames.size(); ++f) {
      if (IsLightNodeName(car_.model.frames[f].name) && !Renamed(static_cast<std::uint32_t>(f))) {
        frames.emplace_back(car_.model.frames[f].name, static_cast<std::uint32_t>(f));
      }
    }
    return frames;
  }
  // The texture a material slot shows once the steps' swaps and material
  // edits are made.
  std::string TextureAfter(std::uint32_t geometry, std::uint32_t slot) const {
    const std::string& texture = car_.model.geometries[geometry].materials[slot].texture;
    const std::uint32_t chunk = MaterialChunk(geometry, slot);
    for (const Step& step : steps) {
      for (const auto& edit : step.model.materials) {
        if (edit.geometry == geometry && MaterialChunk(geometry, edit.material) == chunk) return edit.texture;
      }
    }
    for (const Step& step : steps) {
      for (const modelfile::TextureSwap& swap : step.model.textures) {
        if (swap.from == texture) return swap.to;
      }
    }
    return texture;
  }
  // Positions already asked for a frame.
  std::set<std::string> asked;

 private:
  // The slot whose Material chunk a slot shows: a repeat shows the one it repeats.
  std::uint32_t MaterialChunk(std::uint32_t geometry, std::uint32_t slot) const {
    const std::vector<std::int32_t>& slots = car_.model.geometries[geometry].slots;
    while (slot < slots.size() && slots[slot] >= 0 && static_cast<std::uint32_t>(slots[slot]) < slot) {
      slot = static_cast<std::uint32_t>(slots[slot]);
    }
    return slot;
  }

  const Car& car_;
  std::vector<std::string> names_;  // the frames' names once the renames are made
  std::set<std::uint32_t> renamed_;
  std::set<std::string> nodes_;     // the light nodes the mended model has
};

// The model maker's frames for light nodes: they name what must be there.
void PickedNodes(const Car& car, const Choices& choices, Plan& plan, std::vector<std::string>& errors) {
  for (const NodePick& pick : choices.nodes) {
    const std::string& node = pick.node;
    if (!IsLightNodeName(node)) {
      errors.push_back(Quote(node) + " is not a light node's name");
      continue;
    }
    const std::optional<std::uint32_t> frame =
        pick.frame ? pick.frame : verdict::FirstFrameNamed(car.model, pick.frameName);
    if (!frame) {
      errors.push_back(std::string(car.modelName) + " has no frame named " + Quote(pick.frameName));
      continue;
    }
    if (*frame >= car.model.frames.size()) {
      errors.push_back(std::string(car.modelName) + " has no frame " + std::to_string(*frame));
      continue;
    }
    const std::string& frameName = car.model.frames[*frame].name;
    if (std::string refused = RenameRefusal(car.model, *frame, node); !refused.empty()) {
      errors.push_back(std::move(refused));
      continue;
    }
    if (plan.Renamed(*frame)) {
      errors.push_back("the frame " + Quote(frameName) + " is picked twice");
      continue;
    }
    Step step{FixOf(FixKind::NodeMissing, node, frameName, node), {}, {}, {}};
    step.fix.chosen = {frameName};
    step.fix.chosenFrames = {*frame};
    step.model.renames.push_back({*frame, node});
    plan.Add(std::move(step));
  }
}

// Light nodes named in another letter case, where no frame serves their
// position: where one does, the plugin tries that one first, and the renamed
// node would never light.
void NodeCase(const Car& car, Plan& plan) {
  for (const verdict::NodeReport& node : car.before.nodes) {
    if (!node.caseVariantFrame || plan.Serves(node.id) || plan.Renamed(*node.caseVariantFrame)) continue;
    const std::string name(node.name);
    Step step{FixOf(FixKind::NodeCase, name, node.caseVariant, name), {}, {}, {}};
    step.fix.chosen = {node.caseVariant};
    step.model.renames.push_back({*node.caseVariantFrame, name});
    plan.Add(std::move(step));
  }
}

// What a texture pick names that is not there.
void CheckTexturePicks(const Car& car, const Choices& choices, const Plan& plan, std::vector<std::string>& errors) {
  std::set<std::string> texturesUsed;
  for (const auto& geometry : car.model.geometries) {
    for (const auto& material : geometry.materials) texturesUsed.insert(material.texture);
  }
  for (const TexturePick& pick : choices.materialTextures) {
    if (pick.node.empty()) {
      if (texturesUsed.count(pick.from) == 0) {
        errors.push_back("no material of " + std::string(car.modelName) + " uses the texture " + Quote(pick.from));
      }
    } else if (!IsLightNodeName(pick.node)) {
      errors.push_back(Quote(pick.node) + " is not a light node's name");
    } else if (const std::optional<std::uint32_t> frame = plan.NodeFrame(pick.node); !frame) {
      errors.push_back(std::string(car.modelName) + " has no light node " + Quote(pick.node));
    } else {
      const auto slots = verdict::SlotsOn(car.model, *frame);
      const bool used = std::any_of(slots.begin(), slots.end(), [&](const auto& slot) {
        return car.model.geometries[slot.geometry].materials[slot.slot].texture == pick.from;
      });
      if (!used) {
        errors.push_back("no material of the objects of " + Quote(pick.node) + " uses the texture " + Quote(pick.from));
      }
    }
    if (pick.to != kLightTexture) {
      errors.push_back("materials are given " + Quote(kLightTexture) + ", not " + Quote(pick.to));
    }
  }
}

// Positions where the check finds a cycle held or a pattern dark for want of
// a node, and no frame serves: the model maker picks the frame, likeliest
// first. Asked once per position.
void AskForFrames(const Car& car, const verdict::Verdict& verdict, Plan& plan, std::vector<Fix>& fixes) {
  if (!plan.HasNodes()) return;
  const std::set<std::string> wanted = Wanted(verdict);
  for (const NodeId& position : verdict::kNodes) {
    const std::string node(position.Name());
    if (position.alternate || plan.Serves(position) || wanted.count(node) == 0) continue;
    if (!plan.asked.insert(node).second) continue;
    std::vector<std::pair<int, std::uint32_t>> ranked;
    for (std::uint32_t f = 0; f < car.model.frames.size(); ++f) {
      const std::string& name = car.model.frames[f].name;
      if (name.empty() || IsLightNodeName(name) || plan.Renamed(f)) continue;
      if (!RenameRefusal(car.model, f, node).empty()) continue;
      ranked.emplace_back(-Likelihood(name, car.places[f], position), f);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Fix fix = FixOf(FixKind::NodeMissing, node);
    for (const auto& [score, frame] : ranked) {
      fix.options.push_back(car.model.frames[frame].name);
      fix.optionFrames.push_back(frame);
    }
    if (!fix.options.empty()) fixes.push_back(std::move(fix));
  }
}

// The picked textures' materials: every one in the model, or those of one
// node's objects.
void PickedTextures(const Car& car, const Choices& choices, Plan& plan) {
  for (const TexturePick& pick : choices.materialTextures) {
    Step step{FixOf(FixKind::NoLightMaterial, pick.node, pick.from, pick.to), {}, {}, {}};
    step.fix.chosen = {pick.from};
    if (pick.node.empty()) {
      step.model.textures.push_back({pick.from, pick.to});
    } else {
      for (const auto& [geometry, slot] : verdict::SlotsOn(car.model, *plan.NodeFrame(pick.node))) {
        if (car.model.geometries[geometry].materials[slot].texture == pick.from) {
          step.model.materials.push_back({geometry, slot, pick.to});
        }
      }
    }
    plan.Add(std::move(step));
  }
}

// Materials made with the lit texture, or with a texture whose name the
// verdict finds close to a light texture's, everywhere in the model: they
// get the light texture.
void LitAndCaseMaterials(const Car& car, const Choices& choices, Plan& plan) {
  std::map<std::string, FixKind> textures;  // in the order of their names
  for (const auto& geometry : car.model.geometries) {
    for (const auto& material : geometry.materials) {
      if (material.texture == kLitTexture) textures[material.texture] = FixKind::LitMaterial;
    }
  }
  for (const verdict::TextureNearMiss& miss : car.before.nearMisses) {
    if (!miss.inDictionary) textures[miss.name] = miss.meant == kLitTexture ? FixKind::LitMaterial : FixKind::TextureCase;
  }
  for (const auto& entry : textures) {
    const std::string& texture = entry.first;
    const bool picked = std::any_of(choices.materialTextures.begin(), choices.materialTextures.end(),
                                    [&](const TexturePick& pick) { return pick.node.empty() && pick.from == texture; });
    if (picked) continue;
    Step step{FixOf(entry.second, "", texture, kLightTexture), {}, {}, {}};
    step.model.textures.push_back({texture, kLightTexture});
    plan.Add(std::move(step));
  }
}

// Nodes whose objects have no light material once the plan's material edits
// are made: the model maker picks the textures whose materials become light
// materials.
void NodesWithoutLightMaterial(const Car& car, Plan& plan) {
  std::vector<Step> waiting;
  for (const auto& nodeFrame : plan.NodeFrames()) {
    const auto& [node, frame] = nodeFrame;
    const auto slots = verdict::SlotsOn(car.model, frame);
    std::vector<std::string> textures;
    bool light = false;
    for (const auto& [geometry, slot] : slots) {
      const std::string& texture = car.model.geometries[geometry].materials[slot].texture;
      if (plan.TextureAfter(geometry, slot) == kLightTexture) light = true;
      if (!texture.empty() && std::find(textures.begin(), textures.end(), texture) == textures.end()) {
        textures.push_back(texture);
      }
    }
    const bool objects = std::any_of(car.model.atomics.begin(), car.model.atomics.end(), [&](const auto& atomic) {
      return atomic.frame == nodeFrame.second && atomic.geometry < car.model.geometries.size();
    });
    if (!objects) {
      Fix fix = FixOf(FixKind::EmptyNode, node);
      fix.options = LikeliestPieces(car.model, node);
      waiting.push_back(WaitingStep(std::move(fix)));
      continue;
    }
    if (light || textures.empty()) continue;
    Fix fix = FixOf(FixKind::NoLightMaterial, node);
    fix.options = textures;
    waiting.push_back(WaitingStep(std::move(fix)));
  }
  for (Step& step : waiting) plan.Add(std::move(step));
}

// The light textures' names in another letter case; then the textures the
// dictionary lacks, made from the light texture or drawn.
void DictionaryTextures(const Car& car, Plan& plan, std::vector<std::string>& notes) {
  bool hasLight = car.before.hasLightTexture, hasLit = car.before.hasLitTexture;
  std::string lightSource = kLightTexture;
  // A texture whose name the verdict finds close to a light texture the
  // dictionary lacks is that texture, renamed.
  for (const verdict::TextureNearMiss& miss : car.before.nearMisses) {
    bool& has = miss.meant == kLightTexture ? hasLight : hasLit;
    if (!miss.inDictionary || has) continue;
    has = true;
    if (miss.meant == kLightTexture) lightSource = miss.name;
    Step step{FixOf(FixKind::TextureCase, "", miss.name, std::string(miss.meant)), {}, {}, {}};
    step.fix.inDictionary = true;
    step.textureRenames.push_back({miss.name, std::string(miss.meant)});
    plan.Add(std::move(step));
  }
  if (hasLight && hasLit) return;

  const modelfile::DictionaryFormat known = modelfile::DictionaryPlatform(car.read.dictionaryPlaces);
  NewTexture made;
  std::uint32_t& platform = made.platform;
  made.stamp = known.stamp;
  if (known.platform) platform = *known.platform;
  if (!modelfile::IsPcPlatform(platform)) {
    notes.push_back(std::string(car.dictionaryName) + " is a " + modelfile::PlatformName(platform) +
                    " dictionary; it is left alone");
    return;
  }
  if (!hasLight) {
    const LightTextures drawn = DrawLightTextures();
    Step step{FixOf(FixKind::BothTexturesMissing, ""), {}, {}, {}};
    step.fix.withLit = !hasLit;
    made.name = kLightTexture;
    made.image = drawn.dark;
    step.newTextures.push_back(made);
    if (!hasLit) {
      made.name = kLitTexture;
      made.image = drawn.lit;
      step.newTextures.push_back(std::move(made));
    }
    plan.Add(std::move(step));
    return;
  }
  // The lit texture follows the light texture: as many levels as it stores.
  if (const std::optional<std::string_view> body = modelfile::NativeTextureStruct(car.dictionaryBytes, car.read.dictionaryPlaces, lightSource)) {
    const modelfile::NativeTextureResult native = modelfile::ReadNativeTexture(*body);
    if (const auto* texture = std::get_if<modelfile::NativeTexture>(&native)) {
      if (auto decoded = modelfile::DecodeLevel0(*texture); std::holds_alternative<modelfile::Image>(decoded)) {
        Step step{FixOf(FixKind::LitTextureMissing, "", kLightTexture, kLitTexture), {}, {}, {}};
        made.name = kLitTexture;
        made.image = Brighten(std::get<modelfile::Image>(decoded));
        made.levels = static_cast<std::uint32_t>(texture->levels.size());
        made.filter = texture->filter;
        made.addressing = texture->addressing;
        step.newTextures.push_back(std::move(made));
        plan.Add(std::move(step));
        return;
      }
    }
  }
  notes.push_back("the pixels of " + Quote(kLightTexture) + " in " + std::string(car.dictionaryName) +
                  " cannot be read; " + Quote(kLitTexture) + " is not made");
}

// ---- applying it ----

// The files given back as they were.
void Unmade(const Car& car, Mended& mended) {
  mended.model = std::string(car.modelBytes);
  mended.dictionary = std::string(car.dictionaryBytes);
  mended.modelChanged = mended.dictionaryChanged = false;
}

// The steps' edits made in the files' bytes; a step whose textures cannot be
// written is left out, and its fix says why. Errors: a file the editor
// refuses, and then nothing is mended.
void Apply(const Car& car, Plan& plan, Mended& mended) {
  modelfile::ModelEdits modelEdits;
  modelfile::DictionaryEdits dictionaryEdits;

  std::vector<bool> applied(plan.steps.size(), false);
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    Step& step = plan.steps[i];
    if (!step.HasEdits()) continue;
    std::vector<std::string> natives;
    std::string failure;
    const NewTexture* failed = nullptr;
    for (const NewTexture& texture : step.newTextures) {
      modelfile::BytesResult chunk = modelfile::WriteNativeTexture(texture.platform, texture.name, "", texture.filter,
                                                                   texture.addressing, texture.image, texture.levels);
      if (const auto* body = std::get_if<std::string>(&chunk)) {
        chunk = modelfile::NativeTextureChunk(*body, texture.stamp);
      }
      if (const auto* error = std::get_if<modelfile::RasterError>(&chunk)) {
        failure = error->message;
        failed = &texture;
        break;
      }
      natives.push_back(std::get<std::string>(std::move(chunk)));
    }
    if (failed != nullptr) {
      step.fix.unwritten = failed->name;
      step.fix.why = failure;
      continue;
    }
    for (std::string& native : natives) dictionaryEdits.addNatives.push_back(std::move(native));
    const auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(modelEdits.renames, step.model.renames);
    append(modelEdits.textures, step.model.textures);
    append(modelEdits.materials, step.model.materials);
    append(dictionaryEdits.renames, step.textureRenames);
    applied[i] = true;
  }

  if (!modelEdits.renames.empty() || !modelEdits.textures.empty() || !modelEdits.materials.empty()) {
    modelfile::EditResult edited =
        modelfile::EditModel(car.modelBytes, car.modelName, car.model, car.read.modelPlaces, modelEdits);
    if (auto* error = std::get_if<modelfile::ReadError>(&edited)) {
      mended.errors.push_back(error->message);
    } else {
      mended.model = std::get<std::string>(std::move(edited));
      mended.modelChanged = true;
    }
  }
  if (!dictionaryEdits.renames.empty() || !dictionaryEdits.addNatives.empty()) {
    modelfile::EditResult edited = modelfile::EditDictionary(car.dictionaryBytes, car.dictionaryName, car.dictionary,
                                                             car.read.dictionaryPlaces, dictionaryEdits);
    if (auto* error = std::get_if<modelfile::ReadError>(&edited)) {
      mended.errors.push_back(error->message);
    } else {
      mended.dictionary = std::get<std::string>(std::move(edited));
      mended.dictionaryChanged = true;
    }
  }
  if (!mended.errors.empty()) {
    Unmade(car, mended);
    std::fill(applied.begin(), applied.end(), false);
  }
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    plan.steps[i].fix.made = applied[i];
    mended.fixes.push_back(plan.steps[i].fix);
  }
}

// ---- verifying it ----

// Each light node of the mended model whose frame's objects have another
// number of light materials than that frame's had.
std::vector<LightMaterialChange> LightMaterialChanges(const modelfile::Model& given, const modelfile::Model& mended) {
  std::vector<LightMaterialChange> changes;
  for (const NodeId& id : verdict::kNodes) {
    const std::optional<std::uint32_t> frame = verdict::FirstFrameNamed(mended, id.Name());
    if (!frame || *frame >= given.frames.size()) continue;
    const LightMaterialChange change{std::string(id.Name()), verdict::LightSlotsOn(given, *frame).size(),
                                     verdict::LightSlotsOn(mended, *frame).size()};
    if (change.before != change.after) changes.push_back(change);
  }
  return changes;
}

}  // namespace

verdict::ReasonKind Answers(FixKind kind) {
  switch (kind) {
    case FixKind::NodeCase:
    case FixKind::NodeMissing:
    case FixKind::NodeFromPieces:
      return verdict::ReasonKind::NodeMissing;
    case FixKind::EmptyNode:
      return verdict::ReasonKind::NoObject;
    case FixKind::NoLightMaterial:
      return verdict::ReasonKind::NoLightMaterial;
    case FixKind::LitMaterial:
      return verdict::ReasonKind::AlwaysLit;
    case FixKind::TextureCase:
      return verdict::ReasonKind::TextureNearMiss;
    case FixKind::LitTextureMissing:
    case FixKind::BothTexturesMissing: break;
  }
  return verdict::ReasonKind::DictionaryLacks;
}

bool Mended::Offered() const {
  return errors.empty() && Changed() && after && after->errors.empty() && after->verdict.AnyLights();
}

std::vector<const Fix*> Mended::Waiting() const {
  std::vector<const Fix*> waiting;
  for (const Fix& fix : fixes) {
    if (!fix.made && fix.chosen.empty() && !fix.options.empty()) waiting.push_back(&fix);
  }
  return waiting;
}

bool SplitChoice(std::string_view text, std::pair<std::string, std::string>& out) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size()) return false;
  out = {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
  return true;
}

TexturePick TexturePickOf(std::string_view old, std::string_view to) {
  const std::size_t colon = old.find(':');
  if (colon != std::string_view::npos && colon + 1 < old.size() && IsLightNodeName(old.substr(0, colon))) {
    return {std::string(old.substr(colon + 1)), std::string(to), std::string(old.substr(0, colon))};
  }
  return {std::string(old), std::string(to), ""};
}

namespace {

// The mended files read, as any car is read; a file the editor made that does
// not read back is refused, and the files are given back as they were.
bool ReadMended(const Car& car, Mended& mended) {
  mended.car = check::ReadCar(mended.model, std::string(car.modelName), mended.dictionary,
                              std::string(car.dictionaryName));
  if (mended.car->Read()) return true;
  // Which of them fails, said as the editor says it.
  if (mended.modelChanged) {
    const modelfile::ModelResult read = modelfile::ReadModel(mended.model, car.modelName);
    if (const auto* error = std::get_if<modelfile::ReadError>(&read)) {
      mended.errors.push_back(modelfile::NotReadBack(car.modelName, *error).message);
    }
  }
  if (mended.dictionaryChanged) {
    const modelfile::DictionaryResult read = modelfile::ReadDictionary(mended.dictionary, car.dictionaryName);
    if (const auto* error = std::get_if<modelfile::ReadError>(&read)) {
      mended.errors.push_back(modelfile::NotReadBack(car.dictionaryName, *error).message);
    }
  }
  mended.car.reset();
  Unmade(car, mended);
  for (Fix& fix : mended.fixes) fix.made = false;
  return false;
}

// The fixes for light nodes first, in the nodes' order (siren_l, siren_c,
// siren_r, then the strobes), then the others as planned: a pick that adds
// a fix moves no other line.
void InNodeOrder(std::vector<Fix>& fixes) {
  const auto rank = [](const Fix& fix) {
    const std::optional<NodeId> node = NodeNamed(fix.node);
    return node ? node->Index() : verdict::kNodeCount;
  };
  std::stable_sort(fixes.begin(), fixes.end(), [&](const Fix& a, const Fix& b) { return rank(a) < rank(b); });
}

}  // namespace

Mended MendCar(const check::Car& given, const verdict::Verdict& before, const Choices& choices,
               const check::CheckOptions& options) {
  Mended mended;
  mended.model = given.modelBytes;
  mended.dictionary = given.dictionaryBytes;
  for (const std::string& error : given.errors) mended.errors.push_back(error + "; not mended");
  if (!mended.errors.empty()) return mended;
  // Nodes from pieces come first: the rest of the mend sees them as the
  // car's own light nodes, so the converted model is read and judged as
  // any car is.
  PiecesMended fromPieces;
  std::optional<check::Car> converted;
  std::optional<check::CheckResult> convertedCheck;
  if (!choices.pieceNodes.empty() || !choices.colours.empty()) {
    const auto& dictionary = given.dictionary.textures;
    const bool hasLight = std::any_of(dictionary.begin(), dictionary.end(),
                                      [](const std::string& name) { return Lower(name) == kLightTexture; });
    const auto format = modelfile::DictionaryPlatform(given.dictionaryBytes, given.dictionaryName);
    const auto* known = std::get_if<modelfile::DictionaryFormat>(&format);
    const bool pc = known && (!known->platform || modelfile::IsPcPlatform(*known->platform));
    fromPieces = MakePieceNodes(given.modelBytes, given.modelName, given.model, !hasLight && pc, choices.pieceNodes,
                                choices.colours);
    if (!fromPieces.errors.empty()) {
      mended.errors = fromPieces.errors;
      return mended;
    }
    converted = check::ReadCar(fromPieces.model, given.modelName, given.dictionaryBytes, given.dictionaryName);
    if (!converted->Read()) {
      for (const std::string& error : converted->errors) mended.errors.push_back(error + "; not mended");
      return mended;
    }
    check::CheckOptions judgeOnly = options;
    judgeOnly.drive = false;
    convertedCheck = check::Check(*converted, judgeOnly);
    mended.model = fromPieces.model;
  }
  const check::Car& read = converted ? *converted : given;
  // The check's reasons name the positions a cycle or pattern needs a node at.
  const Car car{read,
                read.modelBytes,
                read.modelName,
                read.dictionaryBytes,
                read.dictionaryName,
                read.model,
                read.dictionary,
                modelfile::Placements(read.model),
                convertedCheck ? convertedCheck->verdict : before};

  // The plan: the model maker's picks first, as they name what must be
  // there; then what needs no choice, and what waits for one. A car with no
  // light node, and given none, is left as it is.
  Plan plan(car);
  PickedNodes(car, choices, plan, mended.errors);
  NodeCase(car, plan);
  CheckTexturePicks(car, choices, plan, mended.errors);
  if (!mended.errors.empty()) {
    for (const Step& step : plan.steps) mended.fixes.push_back(step.fix);
    mended.model = given.modelBytes;
    return mended;
  }
  std::vector<Fix> asked;
  AskForFrames(car, car.before, plan, asked);
  for (Fix& fix : asked) plan.Add(WaitingStep(std::move(fix)));
  PickedTextures(car, choices, plan);
  if (plan.HasNodes()) {
    LitAndCaseMaterials(car, choices, plan);
    NodesWithoutLightMaterial(car, plan);
    DictionaryTextures(car, plan, mended.notes);
  }

  Apply(car, plan, mended);
  if (!mended.errors.empty()) {
    mended.model = given.modelBytes;
    return mended;
  }
  if (!fromPieces.made.empty()) {
    std::vector<Fix> made;
    for (std::size_t i = 0; i < fromPieces.made.size(); ++i) {
      Fix fix = FixOf(FixKind::NodeFromPieces, choices.pieceNodes[i].node, {},
                      std::string(ColourName(fromPieces.made[i].colour)));
      fix.chosen = choices.pieceNodes[i].pieces;
      fix.triangles = fromPieces.made[i].triangles;
      fix.made = true;
      made.push_back(std::move(fix));
    }
    mended.fixes.insert(mended.fixes.begin(), made.begin(), made.end());
    mended.modelChanged = true;
  }
  if (mended.Changed() && ReadMended(car, mended)) {
    // The mended files read once and through the one check. A cycle that
    // stalled at its start may now stall further on: asked of the mended
    // files again.
    mended.after = check::Check(*mended.car, options);
    if (mended.after->errors.empty()) AskForFrames(car, mended.after->verdict, plan, mended.fixes);
    if (mended.modelChanged) mended.lightMaterials = LightMaterialChanges(car.model, mended.car->model);
  }
  InNodeOrder(mended.fixes);
  return mended;
}

Mended MendCar(std::string_view modelBytes, std::string_view modelName, std::string_view dictionaryBytes,
               std::string_view dictionaryName, const Choices& choices, const check::CheckOptions& options) {
  const check::Car car = check::ReadCar(std::string(modelBytes), std::string(modelName), std::string(dictionaryBytes),
                                        std::string(dictionaryName));
  check::CheckOptions judgeOnly = options;
  judgeOnly.drive = false;
  const check::CheckResult before = check::Check(car, judgeOnly);
  return MendCar(car, before.verdict, choices, options);
}

}  // namespace mend
