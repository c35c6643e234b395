// The model checker page's one entry: the model file, its texture dictionary
// and optionally the settings go in as bytes; the one check's result comes
// out as one JSON object, the drive's picture data in the page's own form.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "check/check.hpp"
#include "lights/light_phases.hpp"
#include "page.hpp"

namespace {

using preview::Json;

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
  return out + "]";
}

std::string Answer(const check::CheckResult& r, bool withDrive) {
  if (!r.errors.empty()) return "{\"errors\":" + JsonList(r.errors) + "}";
  return "{\"errors\":[],\"notes\":" + Json(r.notes) + ",\"neverLights\":" + Json(r.verdict.neverLights) +
         ",\"settings\":" + JsonList(r.settingsLines) + ",\"siren\":" + Json(r.sirenPattern) +
         ",\"strobe\":" + Json(r.strobePattern) + ",\"sirenProblem\":" + Json(r.sirenProblem) +
         ",\"strobeProblem\":" + Json(r.strobeProblem) + ",\"stages\":" + JsonList(r.stageNames) +
         ",\"page\":" + (withDrive ? preview::PageData(r.timeline, r.scene) : std::string("null")) + "}";
}

std::string result;

}  // namespace

extern "C" {

// The model number the page takes when its field is empty: the tools' own.
EMSCRIPTEN_KEEPALIVE int kestrune_default_model_number() { return lights::kDefaultModelNumber; }

// Names and pattern texts end in NUL; `settings` null: no settings file;
// `siren` or `strobe` null: that pattern as the settings give it. Without
// `withDrive` the answer has the verdict and the settings' lines but no
// picture ("page" null), so that the page can show the verdict first.
// `stage` 0 runs every stage of the model, stepped by the key; 1 and up runs
// that one alone. The result stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kestrune_check(const char* model, std::size_t modelSize, const char* modelName,
                                                const char* dictionary, std::size_t dictionarySize,
                                                const char* dictionaryName, const char* settings,
                                                std::size_t settingsSize, int modelNumber, const char* siren,
                                                const char* strobe, int stage, int withDrive) {
  try {
    if (modelNumber < 0 || modelNumber > 65535) {
      result = "{\"errors\":[\"the model number must lie between 0 and 65535\"]}";
    } else {
      check::CheckOptions options;
      if (settings) options.settings = std::string_view(settings, settingsSize);
      options.modelNumber = static_cast<std::uint16_t>(modelNumber);
      options.stage = stage;
      if (siren) options.sirenPattern = siren;
      if (strobe) options.strobePattern = strobe;
      options.drive = withDrive != 0;
      result = Answer(check::CheckModel({model, modelSize}, modelName, {dictionary, dictionarySize}, dictionaryName,
                                        options),
                      options.drive);
    }
  } catch (const std::exception& e) {
    result = "{\"errors\":[" + Json(std::string("the check failed: ") + e.what()) + "]}";
  } catch (...) {
    result = "{\"errors\":[\"the check failed\"]}";
  }
  return result.c_str();
}

}  // extern "C"
