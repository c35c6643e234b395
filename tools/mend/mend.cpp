#include "mend/mend.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <variant>

#include "lights/light_phases.hpp"
#include "mend/light_texture.hpp"
#include "modelfile/edit.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/reader.hpp"
#include "text/text.hpp"
#include "verdict/node_id.hpp"

namespace mend {

namespace {

using lights::kLightTexture;
using lights::kLitTexture;
using text::Lower;
using text::Quote;

using modelfile::NodeId;

// The light node a name names exactly; none for any other name.
std::optional<NodeId> NodeNamed(std::string_view name) {
  for (const NodeId& id : modelfile::kNodes) {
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

std::optional<std::uint32_t> FrameNamed(const modelfile::Model& model, std::string_view name) {
  for (std::size_t f = 0; f < model.frames.size(); ++f) {
    if (model.frames[f].name == name) return static_cast<std::uint32_t>(f);
  }
  return std::nullopt;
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
std::set<std::string> Wanted(const modelfile::Verdict& verdict) {
  std::set<std::string> wanted;
  for (const modelfile::Reason& reason : verdict.reasons) {
    const bool missing = reason.kind == modelfile::ReasonKind::NodeMissing && reason.frame.empty();
    if (missing || reason.kind == modelfile::ReasonKind::CycleHeld) wanted.insert(std::string(reason.node.First().Name()));
  }
  return wanted;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + Quote(item);
  return out;
}

}  // namespace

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

Mended MendCar(std::string_view modelBytes, std::string_view modelName, std::string_view dictionaryBytes,
               std::string_view dictionaryName, const Choices& choices, const check::CheckOptions& options) {
  Mended mended;
  mended.model = std::string(modelBytes);
  mended.dictionary = std::string(dictionaryBytes);
  modelfile::ModelResult modelRead = modelfile::ReadModel(modelBytes, modelName);
  modelfile::DictionaryResult dictionaryRead = modelfile::ReadDictionary(dictionaryBytes, dictionaryName);
  if (auto* error = std::get_if<modelfile::ReadError>(&modelRead)) mended.errors.push_back(error->message + "; not mended");
  if (auto* error = std::get_if<modelfile::ReadError>(&dictionaryRead)) {
    mended.errors.push_back(error->message + "; not mended");
  }
  if (!mended.errors.empty()) return mended;
  const modelfile::Model& model = std::get<modelfile::Model>(modelRead);
  const modelfile::Dictionary& dictionary = std::get<modelfile::Dictionary>(dictionaryRead);
  const std::vector<modelfile::Placement> places = modelfile::Placements(model);
  // The check's reasons name the positions a cycle or pattern needs a node at.
  check::CheckOptions judgeOnly = options;
  judgeOnly.drive = false;
  const check::CheckResult before = check::CheckModel(modelBytes, modelName, dictionaryBytes, dictionaryName, judgeOnly);

  modelfile::ModelEdits modelEdits;
  std::set<std::uint32_t> renamed;
  std::set<std::string> nodesAfter;  // the light nodes the mended model has
  for (const auto& frame : model.frames) {
    if (IsLightNodeName(frame.name)) nodesAfter.insert(frame.name);
  }
  const auto rename = [&](std::uint32_t frame, const std::string& node) {
    modelEdits.renames.push_back({frame, node});
    renamed.insert(frame);
    nodesAfter.insert(node);
  };

  // The model maker's picks first: they name what must be there.
  for (const auto& [node, frameName] : choices.nodes) {
    if (!IsLightNodeName(node)) {
      mended.errors.push_back(Quote(node) + " is not a light node's name");
      continue;
    }
    const std::optional<std::uint32_t> frame = FrameNamed(model, frameName);
    if (!frame) {
      mended.errors.push_back(std::string(modelName) + " has no frame named " + Quote(frameName));
      continue;
    }
    if (renamed.count(*frame) != 0) {
      mended.errors.push_back("the frame " + Quote(frameName) + " is picked twice");
      continue;
    }
    rename(*frame, node);
    Fix fix{FixKind::NodeMissing, node, {}, {frameName}, true,
            "the frame " + Quote(frameName) + " is renamed " + Quote(node)};
    mended.fixes.push_back(fix);
  }
  std::set<std::string> texturesUsed;
  for (const auto& geometry : model.geometries) {
    for (const auto& material : geometry.materials) texturesUsed.insert(material.texture);
  }
  for (const auto& [from, to] : choices.materialTextures) {
    if (texturesUsed.count(from) == 0) {
      mended.errors.push_back("no material of " + std::string(modelName) + " uses the texture " + Quote(from));
    }
    if (to != kLightTexture) mended.errors.push_back("materials are given " + Quote(kLightTexture) + ", not " + Quote(to));
  }
  if (!mended.errors.empty()) return mended;

  // Light nodes named in another letter case, where no frame serves their
  // position: where one does, the plugin tries that one first, and the
  // renamed node would never light.
  const auto served = [&](NodeId position) {
    return nodesAfter.count(std::string(position.First().Name())) != 0 ||
           nodesAfter.count(std::string(position.Other().Name())) != 0;
  };
  for (std::size_t f = 0; f < model.frames.size(); ++f) {
    const std::string& name = model.frames[f].name;
    const std::string lower = Lower(name);
    const std::optional<NodeId> node = NodeNamed(lower);
    if (name == lower || !node || served(*node) || renamed.count(static_cast<std::uint32_t>(f))) {
      continue;
    }
    rename(static_cast<std::uint32_t>(f), lower);
    mended.fixes.push_back({FixKind::NodeCase, lower, {}, {name}, true,
                            "the frame " + Quote(name) + " is renamed " + Quote(lower) + ": names are matched exactly"});
  }
  // A car with no light node, and given none, is left as it is.
  const bool hasNodes = !nodesAfter.empty();

  // Positions where the check finds a cycle held or a pattern dark for want
  // of a node, and no frame serves: the model maker picks the frame. Asked
  // of the files as given, then of the mended ones, where a cycle that
  // stalled at its start may now stall further on.
  std::set<std::string> asked;
  const auto askFor = [&](const std::set<std::string>& names) {
    if (!hasNodes) return;
    for (const NodeId& position : modelfile::kNodes) {
      const std::string node(position.Name());
      if (position.alternate || served(position) || names.count(node) == 0) continue;
      if (!asked.insert(node).second) continue;
      std::vector<std::pair<int, std::string>> ranked;
      for (std::size_t f = 0; f < model.frames.size(); ++f) {
        const std::string& name = model.frames[f].name;
        if (name.empty() || IsLightNodeName(name) || renamed.count(static_cast<std::uint32_t>(f))) continue;
        ranked.emplace_back(-Likelihood(name, places[f], position), name);
      }
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      Fix fix{FixKind::NodeMissing, node, {}, {}, false,
              "no frame is the " + std::string(position.Siren() ? "siren's " : "strobe's ") + position.Word() +
                  " light: pick the frame to rename " + Quote(node)};
      for (const auto& [score, name] : ranked) fix.options.push_back(name);
      if (!fix.options.empty()) mended.fixes.push_back(fix);
    }
  };
  askFor(Wanted(before.verdict));

  // Materials: the picked textures, the lit texture, and letter case.
  std::vector<std::string> swapped;
  for (const auto& [from, to] : choices.materialTextures) {
    modelEdits.textures.push_back({from, to});
    swapped.push_back(from);
    mended.fixes.push_back({FixKind::NoLightMaterial, "", {}, {from}, true,
                            "materials that use " + Quote(from) + " get " + Quote(to)});
  }
  if (hasNodes) {
    for (const std::string& texture : texturesUsed) {
      if (texture == kLightTexture || std::find(swapped.begin(), swapped.end(), texture) != swapped.end()) continue;
      const std::string lower = Lower(texture);
      if (lower == kLitTexture) {
        modelEdits.textures.push_back({texture, kLightTexture});
        mended.fixes.push_back({FixKind::LitMaterial, "", {}, {}, true,
                                "materials made with " + Quote(texture) + " get " + Quote(kLightTexture) +
                                    ": the lit texture is the plugin's to switch to"});
      } else if (lower == kLightTexture) {
        modelEdits.textures.push_back({texture, kLightTexture});
        mended.fixes.push_back({FixKind::TextureCase, "", {}, {}, true,
                                "materials that use " + Quote(texture) + " get " + Quote(kLightTexture) +
                                    ": names are matched exactly"});
      }
    }
    // Nodes whose objects have no light material once the swaps are made.
    std::set<std::string> lightAfter;
    for (const auto& swap : modelEdits.textures) {
      if (swap.to == kLightTexture) lightAfter.insert(swap.from);
    }
    lightAfter.insert(kLightTexture);
    std::vector<std::pair<std::string, std::uint32_t>> nodeFrames;
    for (const auto& rename : modelEdits.renames) nodeFrames.emplace_back(rename.name, rename.frame);
    for (std::size_t f = 0; f < model.frames.size(); ++f) {
      if (IsLightNodeName(model.frames[f].name) && renamed.count(static_cast<std::uint32_t>(f)) == 0) {
        nodeFrames.emplace_back(model.frames[f].name, static_cast<std::uint32_t>(f));
      }
    }
    for (const auto& [node, frame] : nodeFrames) {
      std::vector<std::string> textures;
      bool light = false, objects = false;
      for (const auto& atomic : model.atomics) {
        if (atomic.frame != frame || atomic.geometry >= model.geometries.size()) continue;
        objects = true;
        for (const auto& material : model.geometries[atomic.geometry].materials) {
          if (lightAfter.count(material.texture) != 0) light = true;
          if (!material.texture.empty() &&
              std::find(textures.begin(), textures.end(), material.texture) == textures.end()) {
            textures.push_back(material.texture);
          }
        }
      }
      if (!objects || light || textures.empty()) continue;
      mended.fixes.push_back({FixKind::NoLightMaterial, node, textures, {}, false,
                              "the objects of " + Quote(node) + " have no material with " + Quote(kLightTexture) +
                                  ": pick the textures whose materials become light materials (" + Join(textures) +
                                  ")"});
    }
  }

  // The dictionary: letter case, then the textures it lacks.
  modelfile::DictionaryEdits dictionaryEdits;
  bool hasLight = false, hasLit = false;
  for (const std::string& name : dictionary.textures) {
    hasLight = hasLight || name == kLightTexture;
    hasLit = hasLit || name == kLitTexture;
  }
  std::string lightSource = kLightTexture;
  if (hasNodes) {
    for (const std::string& name : dictionary.textures) {
      const std::string lower = Lower(name);
      const bool wanted = (lower == kLightTexture && !hasLight) || (lower == kLitTexture && !hasLit);
      if (name == lower || !wanted) continue;
      dictionaryEdits.renames.push_back({name, lower});
      (lower == kLightTexture ? hasLight : hasLit) = true;
      if (lower == kLightTexture) lightSource = name;
      mended.fixes.push_back({FixKind::TextureCase, "", {}, {}, true,
                              "the texture " + Quote(name) + " is renamed " + Quote(lower) + ": names are matched exactly"});
    }
  }
  if (hasNodes && (!hasLight || !hasLit)) {
    const auto format = modelfile::DictionaryPlatform(dictionaryBytes, dictionaryName);
    std::uint32_t platform = modelfile::raster::kD3D9, stamp = 0;
    bool pc = true;
    if (const auto* known = std::get_if<modelfile::DictionaryFormat>(&format)) {
      stamp = known->stamp;
      if (known->platform) platform = *known->platform;
      pc = modelfile::IsPcPlatform(platform);
    } else {
      pc = false;
    }
    if (!pc) {
      mended.notes.push_back(std::string(dictionaryName) + " is a " + modelfile::PlatformName(platform) +
                             " dictionary; it is left alone");
    } else {
      using namespace modelfile;
      std::optional<Image> light;
      std::uint8_t filter = 2, addressing = 0x11;  // linear filtering, wrapped: what light textures use
      if (hasLight) {
        if (const std::optional<std::string_view> body = NativeTextureStruct(dictionaryBytes, lightSource)) {
          const NativeTextureResult native = ReadNativeTexture(*body);
          if (const auto* texture = std::get_if<NativeTexture>(&native)) {
            filter = texture->filter;
            addressing = texture->addressing;
            if (auto decoded = DecodeLevel0(*texture); std::holds_alternative<Image>(decoded)) {
              light = std::get<Image>(std::move(decoded));
            }
          }
        }
        if (!light) {
          mended.notes.push_back("the pixels of " + Quote(kLightTexture) + " in " + std::string(dictionaryName) +
                                 " cannot be read; " + Quote(kLitTexture) + " is not made");
        }
      }
      const auto add = [&](const char* name, const Image& image) {
        BytesResult body = WriteNativeTexture(platform, name, "", filter, addressing, image);
        if (const auto* bytes = std::get_if<std::string>(&body)) {
          BytesResult chunk = NativeTextureChunk(*bytes, stamp);
          if (const auto* whole = std::get_if<std::string>(&chunk)) dictionaryEdits.addNatives.push_back(*whole);
        }
      };
      if (!hasLight) {
        const Image drawn = DrawLightTexture();
        add(kLightTexture, drawn);
        if (!hasLit) add(kLitTexture, Brighten(drawn));
        mended.fixes.push_back({FixKind::BothTexturesMissing, "", {}, {}, true,
                                hasLit ? Quote(kLightTexture) + " is drawn and added"
                                       : Quote(kLightTexture) + " and " + Quote(kLitTexture) + " are drawn and added"});
      } else if (light) {
        add(kLitTexture, Brighten(*light));
        mended.fixes.push_back({FixKind::LitTextureMissing, "", {}, {}, true,
                                Quote(kLitTexture) + " is made from " + Quote(kLightTexture) + ", brightened"});
      }
    }
  }

  if (!modelEdits.renames.empty() || !modelEdits.textures.empty()) {
    modelfile::EditResult edited = modelfile::EditModel(modelBytes, modelName, modelEdits);
    if (auto* error = std::get_if<modelfile::ReadError>(&edited)) {
      mended.errors.push_back(error->message);
    } else {
      mended.model = std::get<std::string>(std::move(edited));
      mended.modelChanged = true;
    }
  }
  if (!dictionaryEdits.renames.empty() || !dictionaryEdits.addNatives.empty()) {
    modelfile::EditResult edited = modelfile::EditDictionary(dictionaryBytes, dictionaryName, dictionaryEdits);
    if (auto* error = std::get_if<modelfile::ReadError>(&edited)) {
      mended.errors.push_back(error->message);
    } else {
      mended.dictionary = std::get<std::string>(std::move(edited));
      mended.dictionaryChanged = true;
    }
  }
  if (!mended.errors.empty()) {
    mended.model = std::string(modelBytes);
    mended.dictionary = std::string(dictionaryBytes);
    mended.modelChanged = mended.dictionaryChanged = false;
    return mended;
  }
  if (mended.Changed()) {
    mended.after = check::CheckModel(mended.model, modelName, mended.dictionary, dictionaryName, options);
    if (mended.after->errors.empty()) askFor(Wanted(mended.after->verdict));
  }
  return mended;
}

}  // namespace mend
