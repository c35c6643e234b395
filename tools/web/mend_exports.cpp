// The checker page's mend of one car: the model file and its dictionary go
// in as bytes with the model maker's picks; the fixes come out as JSON, the
// mended files' bytes through kestrune_mended_file. The car the last check
// read and judged is taken as it is when these are its files. The page then
// checks the mended bytes with kestrune_check, as it checks any car, and
// offers them for download only when the mend says they read back and light.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include "lights/light_phases.hpp"
#include "mend/mend.hpp"
#include "mend/words.hpp"
#include "picture/page.hpp"
#include "web/mend_picks.hpp"
#include "web/module_text.hpp"
#include "web/shown_car.hpp"

namespace {

std::string answer;
mend::Mended last;

using text::JsonArray;
using text::JsonObject;

const char* KindWord(mend::FixKind kind) {
  switch (kind) {
    case mend::FixKind::NodeCase: return "nodeCase";
    case mend::FixKind::NodeMissing: return "nodeMissing";
    case mend::FixKind::NoLightMaterial: return "noLightMaterial";
    case mend::FixKind::LitMaterial: return "litMaterial";
    case mend::FixKind::TextureCase: return "textureCase";
    case mend::FixKind::LitTextureMissing: return "litTextureMissing";
    case mend::FixKind::NodeFromPieces: return "nodeFromPieces";
    case mend::FixKind::EmptyNode: return "emptyNode";
    case mend::FixKind::BothTexturesMissing: break;
  }
  return "bothTexturesMissing";
}

// A node's frame as the page picks it: by its index; a text that is no
// index names no frame.
mend::NodePick NodePickOf(std::string_view node, std::string_view frame) {
  mend::NodePick pick{std::string(node), std::string(frame), std::nullopt};
  std::uint32_t index = 0;
  const bool digits = !frame.empty() && frame.size() <= 9 &&
                      std::all_of(frame.begin(), frame.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    for (const char c : frame) index = index * 10 + static_cast<std::uint32_t>(c - '0');
    pick.frame = index;
  }
  return pick;
}

// A name as the page writes it in a pick's field: "%" and two hex digits
// stand for a tab, a line's end, a comma or "%" itself.
std::string Unescaped(std::string_view field) {
  std::string name;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto digit = [&](std::size_t at) -> int {
      if (at >= field.size()) return -1;
      const char c = field[at];
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (field[i] == '%' && digit(i + 1) >= 0 && digit(i + 2) >= 0) {
      name += static_cast<char>(digit(i + 1) * 16 + digit(i + 2));
      i += 2;
    } else {
      name += field[i];
    }
  }
  return name;
}

// The picks, one per line: "node<TAB>NODE<TAB>FRAME" (the frame's index) or
// "texture<TAB>OLD<TAB>NEW", OLD as the command line takes it (NODE:OLD for
// one light node's objects); "pieces<TAB>NODE<TAB>PIECE,PIECE…" and
// "colour<TAB>NODE<TAB>red|blue|amber|white" for a node made from pieces.
// Texture names and piece ids are written as Unescaped reads them.
mend::Choices ChoicesOf(std::string_view text) {
  mend::Choices choices;
  for (const std::string_view line : web::Lines(text)) {
    const auto kind = web::AtTab(line);
    const auto pick = kind ? web::AtTab(kind->second) : std::nullopt;
    if (!pick) continue;
    if (kind->first == "node") choices.nodes.push_back(NodePickOf(pick->first, pick->second));
    if (kind->first == "texture") {
      choices.materialTextures.push_back(mend::TexturePickOf(Unescaped(pick->first), Unescaped(pick->second)));
    }
    if (kind->first == "pieces") {
      std::vector<std::string> ids = mend::PieceIdsOf(pick->second);
      for (std::string& id : ids) id = Unescaped(id);
      choices.pieceNodes.push_back({std::string(pick->first), std::move(ids)});
    }
    if (kind->first == "colour") {
      if (const auto colour = mend::ColourNamed(pick->second)) choices.colours.emplace_back(pick->first, *colour);
    }
  }
  return choices;
}

std::string Indexes(const std::vector<std::uint32_t>& indexes) {
  text::JsonArray array;
  for (const std::uint32_t index : indexes) array.Number(index);
  return array.Done();
}

// Per light node whose light materials the mend changes, in words.
std::vector<std::string> LightMaterials(const mend::Mended& mended) {
  std::vector<std::string> lines;
  for (const mend::LightMaterialChange& change : mended.lightMaterials) lines.push_back(mend::Words(change));
  return lines;
}

// The light nodes the mended files' check finds lit; none when nothing was mended.
std::vector<std::string> Lit(const mend::Mended& mended) {
  std::vector<std::string> lit;
  if (!mended.after) return lit;
  for (const auto& node : mended.after->verdict.nodes) {
    if (node.lights) lit.emplace_back(node.name);
  }
  return lit;
}

// The mended files' verdict, as a check's answer gives it; null when nothing
// was mended or the mended files did not read.
std::string After(const mend::Mended& mended) {
  if (!mended.after || !mended.after->errors.empty()) return "null";
  JsonObject verdict;
  picture::VerdictMembers(verdict, mended.after->notes, &mended.after->words);
  return verdict.Done();
}

}  // namespace

namespace web {

mend::Choices PickedChoices(std::string_view picks) { return ChoicesOf(picks); }

}  // namespace web

extern "C" {

// Names and picks end in NUL. → {"errors": [lines], "notes": [lines],
// "fixes": [{"kind", "node": the light node it is for, a picked texture's
// too, "options": [frames or textures to pick from], "chosen": [...],
// "frames" and "chosenFrames": the frames' indexes, for a frame to pick, "made":
// bool, "what": in words, "state": in words}], "lightMaterials": [per light
// node whose light materials change, in words], "modelChanged",
// "dictionaryChanged", "offered":
// bool, "lit": [the light nodes that light in the mended files],
// "lightTexture": the texture a picked texture's materials get, for the
// page's "texture" picks, "outcome": what the mend comes to, in words,
// "after": the mended files' verdict ("notes", "verdictTable") or null}.
// Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kestrune_mend(const char* model, std::size_t modelSize, const char* modelName,
                                               const char* dictionary, std::size_t dictionarySize,
                                               const char* dictionaryName, const char* picks) {
  try {
    check::CheckOptions options;
    options.drive = false;  // the page drives the mended files itself
    const mend::Choices choices = ChoicesOf(picks ? picks : "");
    const web::ShownCar& shown = web::Shown();
    if (!shown.Holds({model, modelSize}, modelName, {dictionary, dictionarySize}, dictionaryName)) {
      last = mend::MendCar({model, modelSize}, modelName, {dictionary, dictionarySize}, dictionaryName, choices,
                           options);
    } else if (shown.plain && shown.result.errors.empty()) {
      last = mend::MendCar(shown.car, shown.result.verdict, choices, options);
    } else {
      // Shown with the settings' patterns: the mend judges the car without them.
      last = mend::MendCar(shown.car, check::Check(shown.car, options).verdict, choices, options);
    }
    JsonArray fixes;
    for (const mend::Fix& fix : last.fixes) {
      fixes.Add(JsonObject()
                    .Text("kind", KindWord(fix.kind))
                    .Text("node", fix.node)
                    .Texts("options", fix.options)
                    .Texts("chosen", fix.chosen)
                    .Raw("frames", Indexes(fix.optionFrames))
                    .Raw("chosenFrames", Indexes(fix.chosenFrames))
                    .Bool("made", fix.made)
                    .Text("what", mend::Words(fix))
                    .Text("state", mend::StateWords(fix))
                    .Done());
    }
    answer = JsonObject()
                 .Texts("errors", last.errors)
                 .Texts("notes", last.notes)
                 .Raw("fixes", fixes.Done())
                 .Texts("lightMaterials", LightMaterials(last))
                 .Bool("modelChanged", last.modelChanged)
                 .Bool("dictionaryChanged", last.dictionaryChanged)
                 .Bool("offered", last.Offered())
                 .Texts("lit", Lit(last))
                 .Text("lightTexture", lights::kLightTexture)
                 .Text("outcome", mend::OutcomeWords(last, modelName, dictionaryName))
                 .Raw("after", After(last))
                 .Done();
  } catch (const std::exception& e) {
    answer = web::JsonErrors(std::string("the mend failed: ") + e.what());
  } catch (...) {
    answer = web::JsonErrors("the mend failed");
  }
  return answer.c_str();
}

// The last mend's model file (0) or dictionary (1), and its size.
EMSCRIPTEN_KEEPALIVE const char* kestrune_mended_file(int which) {
  return which == 0 ? last.model.data() : last.dictionary.data();
}
EMSCRIPTEN_KEEPALIVE double kestrune_mended_file_size(int which) {
  return static_cast<double>(which == 0 ? last.model.size() : last.dictionary.size());
}

}  // extern "C"
