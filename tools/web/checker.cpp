// The model checker page's one entry: the model file, its texture dictionary
// and optionally the settings go in as bytes; the one check's result comes
// out as one JSON object, the drive's picture data in the page's own form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include "check/check.hpp"
#include "lights/light_pattern.hpp"
#include "modelfile/reader.hpp"
#include "shell/ini_file.hpp"
#include "lights/light_phases.hpp"
#include "picture/page.hpp"
#include "web/module_text.hpp"
#include "web/shown_car.hpp"
#include "text/json.hpp"
#include "text/text.hpp"
#include "verdict/verdict.hpp"

namespace {

using text::JsonList;
using text::JsonObject;

std::string Answer(const check::CheckResult& r, bool withDrive) {
  if (!r.errors.empty()) return JsonObject().Texts("errors", r.errors).Done();
  const std::string shown = JsonObject()
                                .Text("sirenKey", r.shown.sirenKey)
                                .Text("strobeKey", r.shown.strobeKey)
                                .Text("siren", r.shown.siren)
                                .Text("strobe", r.shown.strobe)
                                .Text("sirenProblem", r.shown.sirenProblem)
                                .Text("strobeProblem", r.shown.strobeProblem)
                                .Done();
  JsonObject answer;
  answer.Texts("errors", {});
  preview::VerdictMembers(answer, r.notes, &r.words);
  return answer.Text("neverLights", r.words.neverLights)
      .Texts("settings", r.settingsLines)
      .Text("siren", r.sirenPattern)
      .Text("strobe", r.strobePattern)
      .Text("sirenProblem", r.sirenProblem)
      .Text("strobeProblem", r.strobeProblem)
      .Raw("shown", shown)
      .Text("section", r.section)
      .Texts("stages", r.stageNames)
      .Texts("shared", r.sharedLines)
      .Raw("page", withDrive ? preview::PageData(r.timeline, r.scene) : std::string("null"))
      .Done();
}

// The pattern fields' edits, one "Key<TAB>text" per line.
std::vector<std::pair<std::string, std::string>> Edits(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> edits;
  for (const std::string_view line : web::Lines(text)) {
    if (const auto edit = web::AtTab(line)) edits.emplace_back(edit->first, edit->second);
  }
  return edits;
}

// The model number as the settings read a section's number; an empty field
// takes the tools' default. False for anything else.
bool ReadNumber(std::string_view text, std::uint16_t& number) {
  text = shell::IniFile::TrimText(text, true, true);
  if (text.empty()) {
    number = lights::kDefaultModelNumber;
    return true;
  }
  return lights::ReadModelNumber(text, number);
}

// The field's text quoted as typed, cut short and without control bytes.
std::string ModelNumberMessage(std::string_view text) {
  std::string shown(text.substr(0, 24));
  for (char& c : shown) c = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  if (text.size() > shown.size()) shown += "...";
  return "the model number " + text::Quote(shown) +
         " is not one the settings read: a whole number from 0 to 65535, without sign or leading zeros";
}

std::string result;
// The last drive's drawable, for the page's 3D view (kestrune_drawable).
std::string drawable;

// The step's answer, or the failure as its error.
template <typename Step>
std::string Answered(const char* what, Step step) {
  try {
    return step();
  } catch (const std::exception& e) {
    return web::JsonErrors(std::string("the ") + what + " failed: " + e.what());
  } catch (...) {
    return web::JsonErrors(std::string("the ") + what + " failed");
  }
}

}  // namespace

namespace web {

ShownCar& Shown() {
  static ShownCar shown = [] {
    ShownCar none;
    none.result.errors.push_back("no car was checked");
    return none;
  }();
  return shown;
}

const char* CheckFiles(const char* model, std::size_t modelSize, const char* modelName, const char* dictionary,
                       std::size_t dictionarySize, const char* dictionaryName, const char* settings,
                       std::size_t settingsSize, const char* modelNumber, const char* edits, int stage, int withDrive,
                       const char* shared, std::size_t sharedSize, const char* sharedName, const KeptVerdict& kept) {
  ShownCar& shown = Shown();
  result = Answered("check", [&] {
    // Whatever happens, the car of an earlier check is no longer the one shown.
    shown = ShownCar{};
    check::CheckOptions options;
    if (!ReadNumber(modelNumber, options.modelNumber)) {
      shown.result.errors.push_back(ModelNumberMessage(modelNumber));
      return JsonErrors(shown.result.errors.front());
    }
    if (settings) options.settings = std::string_view(settings, settingsSize);
    options.stage = stage;
    if (edits) options.patternEdits = Edits(edits);
    if (shared) {
      // Kept with the car: its drive draws from it too.
      shown.shared = std::string(shared, sharedSize);
      shown.sharedName = sharedName;
    }
    shown.UseShared(options);
    options.drive = withDrive != 0;
    options.drawable = options.drive;
    options.judged = kept ? kept(options) : nullptr;
    shown.plain = !settings && !edits && options.modelNumber == lights::kDefaultModelNumber;
    shown.car = check::ReadCar(std::string(model, modelSize), modelName, std::string(dictionary, dictionarySize),
                               dictionaryName);
    shown.result = check::Check(shown.car, options);
    if (options.drive) drawable = shown.result.errors.empty() ? preview::DrawableBytes(shown.result.drawable) : "";
    return Answer(shown.result, options.drive);
  });
  return result.c_str();
}

}  // namespace web

extern "C" {

// The model number the page takes when its field is empty: the tools' own.
EMSCRIPTEN_KEEPALIVE int kestrune_default_model_number() { return lights::kDefaultModelNumber; }

// Names, the model number and the edits end in NUL; `settings` null: no
// settings file; `edits` null: the patterns as the settings give them, else
// lines "Key<TAB>text" that set (or with empty text remove) pattern keys of
// the model's section. The model number is read as the settings read a
// section's number, an empty one as the default. The answer holds the
// verdict as text ("notes") and as a table ("verdictTable", see VerdictTableJson).
// Without `withDrive` the answer has the verdict and the settings' lines but
// no picture ("page" null), so that the page can show the verdict first. `stage` 0 runs every
// stage of the model, stepped by the key; 1 and up runs that one alone, and
// "shown" holds that stage's keys, texts and problems (stage 1's otherwise).
// `shared` (null: none) is the game's shared vehicle dictionary, which the
// drawing takes the textures the car's own lacks from; "shared" then lists
// the light textures only it holds.
// The result stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kestrune_check(const char* model, std::size_t modelSize, const char* modelName,
                                                const char* dictionary, std::size_t dictionarySize,
                                                const char* dictionaryName, const char* settings,
                                                std::size_t settingsSize, const char* modelNumber, const char* edits,
                                                int stage, int withDrive, const char* shared,
                                                std::size_t sharedSize, const char* sharedName) {
  return web::CheckFiles(model, modelSize, modelName, dictionary, dictionarySize, dictionaryName, settings,
                         settingsSize, modelNumber, edits, stage, withDrive, shared, sharedSize, sharedName, nullptr);
}

// The car of the last check, drawn and driven: the answer kestrune_check
// gives with `withDrive`, without reading or judging the car again.
EMSCRIPTEN_KEEPALIVE const char* kestrune_drive() {
  web::ShownCar& shown = web::Shown();
  result = Answered("check", [&] {
    if (!shown.result.errors.empty()) return Answer(shown.result, false);
    check::CheckOptions options;
    shown.UseShared(options);
    check::Draw(shown.car, options, shown.result);
    check::Drive(shown.car, shown.result);
    drawable = preview::DrawableBytes(shown.result.drawable);
    return Answer(shown.result, true);
  });
  return result.c_str();
}

// The drawable of the last check or drive with one (picture/drawable.hpp's
// DrawableBytes), empty after a failed one; `index` is unused.
EMSCRIPTEN_KEEPALIVE const char* kestrune_drawable(int /*index*/) { return drawable.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kestrune_drawable_size(int /*index*/) { return drawable.size(); }

// How many models and dictionaries the module has read and cars it has
// judged since it began, for the tests that count them. → {"models",
// "dictionaries", "judgements"}
EMSCRIPTEN_KEEPALIVE const char* kestrune_counts() {
  result = text::JsonObject()
               .Number("models", modelfile::Reads().models)
               .Number("dictionaries", modelfile::Reads().dictionaries)
               .Number("judgements", modelfile::Judgements())
               .Done();
  return result.c_str();
}

// "" when a model file or texture dictionary of `size` bytes may be read,
// else the one line that refuses it, so that the page need not read it at all.
EMSCRIPTEN_KEEPALIVE const char* kestrune_size_refusal(double size, const char* name) {
  result = size >= 0 && size < 1.8e19 ? modelfile::SizeRefusal(static_cast<std::uint64_t>(size), name) : "";
  return result.c_str();
}

}  // extern "C"
