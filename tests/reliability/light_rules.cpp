/*
 * Judges drawings by comparing the host's material words with those recorded before anything was
 * lit. The constructor stores each material's original words with their place in the game's word
 * list, and works out for each model what it is able to show. CheckDrawing uses both to test the
 * last drawing and then the whole word list, collecting every broken rule as text, while
 * CheckOriginal accepts no difference at all. The records are never refreshed, so the rules must
 * be built before any lighting and the models must not change afterwards.
 */
#include "light_rules.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "lights/light_phases.hpp"

namespace kestrune_reliability {

namespace {

constexpr std::uint32_t kLitAmbientBits = 0x42C80000;  // 100.0f

// The test host's dictionary pool: slot 0 stays empty, models get 1 onwards.
constexpr int kDictionarySlots = 64;

std::set<std::string> SirenNodes() {
  std::set<std::string> names;
  // A siren position carries two nodes, and both names count as siren nodes.
  for (const auto& position : lights::kSirenPositions) names.insert({position.first.name, position.second.name});
  return names;
}

std::set<std::string> StrobeNodes() {
  std::set<std::string> names;
  for (const auto& position : lights::kStrobePositions) names.insert(position.node.name);
  return names;
}

const std::set<std::string> kSirenNodes = SirenNodes();
const std::set<std::string> kStrobeNodes = StrobeNodes();

bool HasTexture(const testhost::Model& model, const testhost::Texture* texture) {
  const auto& textures = model.dictionary.textures;
  return std::find(textures.begin(), textures.end(), texture) != textures.end();
}

// Walks the frame's circular list of links until it is back at the head. A light material is known
// by still showing the off texture, so this only works before anything is lit; a missing node
// counts as having none.
bool HasLightMaterial(const testhost::Model& model, const std::string& node) {
  const testhost::Frame* frame = model.FindFrame(node);
  if (frame == nullptr) return false;
  for (const testhost::Link* link = frame->head.next; link != &frame->head; link = link->next) {
    for (const testhost::Material* material : link->geometry->materials) {
      if (material->texture == model.OffWord()) return true;
    }
  }
  return false;
}

std::string Hex(std::uint32_t word) {
  std::ostringstream out;
  out << "0x" << std::hex << word;
  return out.str();
}

}  // namespace

LightRules::LightRules(testhost::Game& game, const std::vector<int>& models)
    : game_(game), originalWords_(game.MaterialWords()) {
  std::vector<int> sorted(models);
  std::sort(sorted.begin(), sorted.end());
  std::size_t word = 0;
  for (int index : sorted) {  // the order of Game::MaterialWords
    const testhost::Model* model = game.FindModel(index);
    if (model == nullptr) throw std::logic_error("model " + std::to_string(index) + " is not defined");
    for (const auto& material : model->materials) {
      originals_[material.get()] = Original{material->texture, material->ambient, word};
      // Each material takes two words, texture then ambient: the third material overall has its
      // texture at index 4 and its ambient at 5.
      word += 2;
    }
    ModelFacts facts;
    // Besides both textures, the model needs a dictionary slot from 1 to 63.
    facts.canLight = HasTexture(*model, &model->offTexture) && HasTexture(*model, &model->onTexture) &&
                     model->info.textureDictionary > 0 && model->info.textureDictionary < kDictionarySlots;
    facts.complete = facts.canLight;
    for (const auto& position : lights::kSirenPositions) {
      // Only the first node of each siren pair is asked for; a model that has just the second is
      // not complete.
      facts.complete = facts.complete && HasLightMaterial(*model, position.first.name);
    }
    for (const auto& position : lights::kStrobePositions) {
      facts.complete = facts.complete && HasLightMaterial(*model, position.node.name);
    }
    facts_[index] = facts;
  }
  // A model with materials that was left out, or one named twice, makes the totals differ, and the
  // stored indexes could then point at the wrong materials.
  if (word != originalWords_.size()) throw std::logic_error("the game holds models that were not named");
}

bool LightRules::CanLight(int model) const {
  auto it = facts_.find(model);
  return it != facts_.end() && it->second.canLight;
}

LightRules::Verdict LightRules::CheckDrawing(bool mayLight) const {
  Verdict verdict;
  std::ostringstream fault;
  const testhost::Drawing& drawing = game_.lastDrawing;
  // Starts from the originals and takes over what the drawing recorded for its own materials. The
  // final comparison thus lets the drawn vehicle stay lit but demands original words everywhere
  // else, including on the vehicle drawn before. With no vehicle drawn, everything must be
  // original.
  std::vector<std::uint32_t> expected = originalWords_;
  const testhost::Model* model = drawing.vehicle != nullptr ? game_.ModelOf(drawing.vehicle) : nullptr;

  if (model != nullptr) {
    std::set<const testhost::Material*> switched;
    for (const testhost::MaterialState& state : drawing.materials) {
      const Original& original = originals_.at(state.material);
      expected[original.word] = state.texture;
      expected[original.word + 1] = state.ambient;
      if (state.texture == original.texture && state.ambient == original.ambient) continue;
      // The only change allowed is from the off texture to the on texture together with the lit
      // ambient. Words are compared as integers, so ambients that are not ordinary floats are
      // judged bit by bit.
      if (original.texture != model->OffWord() || state.texture != model->OnWord() ||
          state.ambient != kLitAmbientBits) {
        fault << "a material of node " << state.node << " shows texture " << Hex(state.texture) << " ambient "
              << Hex(state.ambient) << ", neither its original bits nor the lit form; ";
      }
      // A wrongly changed material is entered too, so its node still goes through the rules below.
      switched.insert(state.material);
      verdict.lit.insert(state.node);
    }
    // Needs a pass of its own: an unswitched light material may come before the switched one that
    // marks their node as lit.
    for (const testhost::MaterialState& state : drawing.materials) {
      if (verdict.lit.count(state.node) != 0 && originals_.at(state.material).texture == model->OffWord() &&
          switched.count(state.material) == 0) {
        fault << "node " << state.node << " is lit only in part; ";
      }
    }
    int sirens = 0;
    int strobes = 0;
    for (const std::string& node : verdict.lit) {
      if (kSirenNodes.count(node) != 0) {
        ++sirens;
      } else if (kStrobeNodes.count(node) != 0) {
        ++strobes;
      } else {
        fault << "node " << node << " is lit but is no siren or strobe node; ";
      }
    }
    if (sirens > 1 || strobes > 1) fault << sirens << " siren and " << strobes << " strobe nodes lit at once; ";
    const ModelFacts& facts = facts_.at(model->index);
    if (!verdict.lit.empty() && !facts.canLight) fault << "a model without both light textures is lit; ";
    if (!verdict.lit.empty() && !mayLight) fault << "a vehicle that cannot be on now is lit; ";
    // Only a complete model has to show one of each; one with strobes alone may light a strobe by
    // itself. A fully dark drawing passes.
    if (facts.complete && !verdict.lit.empty() && (sirens != 1 || strobes != 1)) {
      fault << "sirens and strobes are not on together (" << sirens << " siren, " << strobes
            << " strobe nodes lit on a model with all of them); ";
    }
  }

  verdict.words = game_.MaterialWords();
  const std::vector<std::uint32_t>& words = verdict.words;
  if (words != expected) {
    fault << "materials outside this drawing are not as they were: ";
    // Names the first difference only, and stops at the shorter list if the sizes differ.
    for (std::size_t i = 0; i < words.size() && i < expected.size(); ++i) {
      if (words[i] != expected[i]) {
        fault << "word " << i << " is " << Hex(words[i]) << ", was " << Hex(expected[i]) << "; ";
        break;
      }
    }
  }
  verdict.fault = fault.str();
  return verdict;
}

std::string LightRules::CheckOriginal(const std::vector<std::uint32_t>& words) const {
  if (words.size() != originalWords_.size()) return "material count changed";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != originalWords_[i]) {
      return "word " + std::to_string(i) + " is " + Hex(words[i]) + ", was " + Hex(originalWords_[i]);
    }
  }
  return {};
}

}  // namespace kestrune_reliability
