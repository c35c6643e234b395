// The model checker page's one entry: the model file, its texture dictionary
// and optionally the settings go in as bytes; the verdict, the settings'
// messages and the drive's picture data come out as one JSON object, made by
// the same code as the preview program's.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <emscripten/emscripten.h>

#include "drive_settings.hpp"
#include "model_file.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/verdict.hpp"
#include "page.hpp"
#include "scene.hpp"
#include "settings_patterns.hpp"
#include "shell/ini_file.hpp"
#include "simulate.hpp"
#include "timeline.hpp"

namespace {

using preview::Json;

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
  return out + "]";
}

// The text of a pattern field put into the model's section as the settings
// file would hold it: trimmed, and no key at all when empty.
void SetPattern(shell::IniFile& settings, const std::string& section, const char* key, const char* text) {
  const std::string_view value = shell::IniFile::TrimText(text, true, true);
  if (value.empty()) {
    auto found = settings.sections.find(section);
    if (found != settings.sections.end()) found->second.erase(key);
  } else {
    settings.sections[section][key] = std::string(value);
  }
}

// The line the plugin's log shows for that key of the section, or "".
std::string ProblemOf(const std::vector<std::string>& lines, const std::string& section, const char* key) {
  const std::string start = lights::IgnoredPatternLineStart(section, key);
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

std::string Check(std::string_view modelBytes, const char* modelName, std::string_view dictionaryBytes,
                  const char* dictionaryName, const char* settingsText, std::size_t settingsSize,
                  std::uint16_t modelNumber, const char* siren, const char* strobe, int stage, bool withDrive) {
  // Both files are read even when the first fails, so one check names every fault.
  std::vector<std::string> errors;
  modelfile::ModelResult readModel = modelfile::ReadModel(modelBytes, modelName);
  modelfile::DictionaryResult readDictionary = modelfile::ReadDictionary(dictionaryBytes, dictionaryName);
  if (const auto* error = std::get_if<modelfile::ReadError>(&readModel)) errors.push_back(error->message);
  if (const auto* error = std::get_if<modelfile::ReadError>(&readDictionary)) errors.push_back(error->message);
  if (!errors.empty()) return "{\"errors\":" + JsonList(errors) + "}";
  const modelfile::Model& model = std::get<modelfile::Model>(readModel);
  const modelfile::Dictionary& dictionary = std::get<modelfile::Dictionary>(readDictionary);

  // The settings, with the pattern fields (when given) as the model's stage 1.
  shell::IniFile settings =
      shell::IniFile::FromText(settingsText ? std::string_view(settingsText, settingsSize) : std::string_view());
  const std::string section = lights::ModelSectionName(modelNumber);
  if (siren) SetPattern(settings, section, lights::kSirenPatternKey, siren);
  if (strobe) SetPattern(settings, section, lights::kStrobePatternKey, strobe);
  const std::string sirenText = settings.TextValue(section, lights::kSirenPatternKey, "");
  const std::string strobeText = settings.TextValue(section, lights::kStrobePatternKey, "");

  preview::DriveSettings drive;
  drive.model = preview::ModelDescription{};
  drive.model.name = modelName;
  drive.modelIndex = modelNumber;
  std::vector<std::string> lines;
  if (settingsText || !sirenText.empty() || !strobeText.empty()) {
    lines = preview::TakeSettingsPatterns(settings, modelNumber, drive.model);
  }

  const preview::StageReadings patterns(drive.model);
  const modelfile::Verdict verdict = modelfile::JudgeStages(model, dictionary, patterns.View());
  std::vector<std::string> stageNames;
  if (drive.model.StageCount() > 1) {
    for (std::size_t s = 0; s < drive.model.StageCount(); ++s) stageNames.push_back(drive.model.StageText(s));
  }
  // A stage picked on its own runs from switching on as if it were the
  // model's only one; the verdict still describes them all.
  if (stage >= 1 && static_cast<std::size_t>(stage) <= drive.model.StageCount() && drive.model.StageCount() > 1) {
    if (stage > 1) {
      const preview::ModelDescription::Stage& picked = drive.model.laterStages[static_cast<std::size_t>(stage) - 2];
      drive.model.sirenPattern = picked.sirenPattern;
      drive.model.strobePattern = picked.strobePattern;
    }
    drive.model.laterStages.clear();
  }
  const std::string notes = "Model " + std::string(modelName) + ", texture dictionary " + dictionaryName + "\n" +
                            preview::VerdictText(verdict);
  std::string page = "null";
  if (withDrive) {
    const preview::Scene scene = preview::SceneOf(model);
    preview::Timeline timeline;
    if (!verdict.neverLights.empty()) {
      // A drive would only show every node dark; the picture still shows where they are.
      timeline.title = drive.model.name;
      for (const preview::NodePlace& node : scene.nodes) timeline.rows.push_back(node.name);
    } else {
      drive.hostModel = preview::HostModelOf(model, dictionary);
      drive.script = preview::DefaultScript(drive.ms, drive.model.StageCount() > 1);
      std::vector<std::string> problems;
      timeline = preview::Simulate(drive, &problems);
      for (const std::string& problem : problems) {
        bool known = false;
        for (const std::string& line : lines) known = known || line == problem;
        if (!known) lines.push_back(problem);
      }
    }
    page = preview::PageData(timeline, scene);
  }

  return "{\"errors\":[],\"notes\":" + Json(notes) + ",\"neverLights\":" + Json(verdict.neverLights) +
         ",\"settings\":" + JsonList(lines) + ",\"siren\":" + Json(sirenText) + ",\"strobe\":" + Json(strobeText) +
         ",\"sirenProblem\":" + Json(ProblemOf(lines, section, lights::kSirenPatternKey)) +
         ",\"strobeProblem\":" + Json(ProblemOf(lines, section, lights::kStrobePatternKey)) +
         ",\"stages\":" + JsonList(stageNames) + ",\"page\":" + page + "}";
}

std::string result;

}  // namespace

extern "C" {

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
      result = Check({model, modelSize}, modelName, {dictionary, dictionarySize}, dictionaryName, settings,
                     settingsSize, static_cast<std::uint16_t>(modelNumber), siren, strobe, stage, withDrive != 0);
    }
  } catch (const std::exception& e) {
    result = "{\"errors\":[" + Json(std::string("the check failed: ") + e.what()) + "]}";
  } catch (...) {
    result = "{\"errors\":[\"the check failed\"]}";
  }
  return result.c_str();
}

}  // extern "C"
