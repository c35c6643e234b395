// The model checker page's one entry: the model file, its texture dictionary
// and optionally the settings go in as bytes; the verdict, the settings'
// messages and the drive's picture data come out as one JSON object, made by
// the same code as the preview program's.
#include <algorithm>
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
void SetPattern(shell::IniFile& settings, const std::string& section, const std::string& key, std::string_view text) {
  const std::string_view value = shell::IniFile::TrimText(text, true, true);
  if (value.empty()) {
    auto found = settings.sections.find(section);
    if (found != settings.sections.end()) found->second.erase(key);
  } else {
    settings.sections[section][key] = std::string(value);
  }
}

// The pattern keys a model's section may hold, stage by stage.
std::vector<std::string> PatternKeys() {
  std::vector<std::string> keys;
  for (std::size_t number = 1; number <= lights::kMaxLightStages; ++number) {
    keys.push_back(lights::StagePatternKey(lights::PatternKind::Siren, number));
    keys.push_back(lights::StagePatternKey(lights::PatternKind::Strobe, number));
  }
  return keys;
}

// The pattern fields' edits, one "Key<TAB>text" per line, over the settings'
// section; a key that is no pattern key is left alone.
void ApplyEdits(shell::IniFile& settings, const std::string& section, std::string_view edits) {
  const std::vector<std::string> keys = PatternKeys();
  while (!edits.empty()) {
    const std::size_t end = std::min(edits.find('\n'), edits.size());
    const std::string_view line = edits.substr(0, end);
    edits.remove_prefix(std::min(end + 1, edits.size()));
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string key(line.substr(0, tab));
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    SetPattern(settings, section, key, line.substr(tab + 1));
  }
}

// The model's section as its pattern keys now stand, ready to paste into the
// settings file.
std::string SectionText(const shell::IniFile& settings, const std::string& section) {
  std::string text = "[" + section + "]\n";
  const auto found = settings.sections.find(section);
  for (const std::string& key : PatternKeys()) {
    if (found == settings.sections.end()) break;
    const auto value = found->second.find(key);
    if (value != found->second.end()) text += key + " = " + value->second + "\n";
  }
  return text;
}

// The line the plugin's log shows for that key of the section, or "".
std::string ProblemOf(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
  const std::string start = lights::IgnoredPatternLineStart(section, key);
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

std::string Check(std::string_view modelBytes, const char* modelName, std::string_view dictionaryBytes,
                  const char* dictionaryName, const char* settingsText, std::size_t settingsSize,
                  std::uint16_t modelNumber, const char* edits, int stage, bool withDrive) {
  // Both files are read even when the first fails, so one check names every fault.
  std::vector<std::string> errors;
  modelfile::ModelResult readModel = modelfile::ReadModel(modelBytes, modelName);
  modelfile::DictionaryResult readDictionary = modelfile::ReadDictionary(dictionaryBytes, dictionaryName);
  if (const auto* error = std::get_if<modelfile::ReadError>(&readModel)) errors.push_back(error->message);
  if (const auto* error = std::get_if<modelfile::ReadError>(&readDictionary)) errors.push_back(error->message);
  if (!errors.empty()) return "{\"errors\":" + JsonList(errors) + "}";
  const modelfile::Model& model = std::get<modelfile::Model>(readModel);
  const modelfile::Dictionary& dictionary = std::get<modelfile::Dictionary>(readDictionary);

  // The settings, with the pattern fields' edits in the model's section.
  shell::IniFile settings =
      shell::IniFile::FromText(settingsText ? std::string_view(settingsText, settingsSize) : std::string_view());
  const std::string section = lights::ModelSectionName(modelNumber);
  if (edits) ApplyEdits(settings, section, edits);
  bool anyPattern = false;
  if (const auto found = settings.sections.find(section); found != settings.sections.end()) {
    for (const std::string& key : PatternKeys()) anyPattern = anyPattern || found->second.count(key) > 0;
  }

  preview::DriveSettings drive;
  drive.model = preview::ModelDescription{};
  drive.model.name = modelName;
  drive.modelIndex = modelNumber;
  std::vector<std::string> lines;
  if (settingsText || anyPattern) {
    lines = preview::TakeSettingsPatterns(settings, modelNumber, drive.model);
  }

  const preview::StageReadings patterns(drive.model);
  const modelfile::Verdict verdict = modelfile::JudgeStages(model, dictionary, patterns.View());
  std::vector<std::string> stageNames;
  if (drive.model.StageCount() > 1) {
    for (std::size_t s = 0; s < drive.model.StageCount(); ++s) stageNames.push_back(drive.model.StageText(s));
  }
  // The pattern fields show and edit the picked stage (stage 1 when every
  // stage runs), by the number its keys carry.
  const bool picked = stage >= 1 && static_cast<std::size_t>(stage) <= drive.model.StageCount() &&
                      drive.model.StageCount() > 1;
  const std::size_t fieldNumber =
      picked && stage > 1 ? static_cast<std::size_t>(drive.model.laterStages[static_cast<std::size_t>(stage) - 2].number)
                          : 1;
  const std::string sirenKey = lights::StagePatternKey(lights::PatternKind::Siren, fieldNumber);
  const std::string strobeKey = lights::StagePatternKey(lights::PatternKind::Strobe, fieldNumber);
  // A stage picked on its own runs from switching on as if it were the
  // model's only one; the verdict still describes them all.
  if (picked) {
    if (stage > 1) {
      const preview::ModelDescription::Stage& chosen = drive.model.laterStages[static_cast<std::size_t>(stage) - 2];
      drive.model.sirenPattern = chosen.sirenPattern;
      drive.model.strobePattern = chosen.strobePattern;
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
         ",\"settings\":" + JsonList(lines) + ",\"sirenKey\":" + Json(sirenKey) + ",\"strobeKey\":" +
         Json(strobeKey) + ",\"siren\":" + Json(settings.TextValue(section, sirenKey, "")) +
         ",\"strobe\":" + Json(settings.TextValue(section, strobeKey, "")) +
         ",\"sirenProblem\":" + Json(ProblemOf(lines, section, sirenKey)) +
         ",\"strobeProblem\":" + Json(ProblemOf(lines, section, strobeKey)) +
         ",\"section\":" + Json(SectionText(settings, section)) +
         ",\"stages\":" + JsonList(stageNames) + ",\"page\":" + page + "}";
}

// The field's text quoted as typed, cut short and without control bytes.
std::string ModelNumberMessage(std::string_view text) {
  std::string shown(text.substr(0, 24));
  for (char& c : shown) c = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  if (text.size() > shown.size()) shown += "...";
  return "the model number \"" + shown +
         "\" is not one the settings read: a whole number from 0 to 65535, without sign or leading zeros";
}

std::string result;

}  // namespace

extern "C" {

// Names, the model number and the edits end in NUL; `settings` null: no
// settings file; `edits` null: the patterns as the settings give them, else
// lines "Key<TAB>text" that set (or with empty text remove) pattern keys of
// the model's section. The model number is read as the settings read a
// section's number. Without `withDrive` the answer has the verdict and the
// settings' lines but no picture ("page" null), so that the page can show the
// verdict first. `stage` 0 runs every stage of the model, stepped by the key;
// 1 and up runs that one alone, and the answer's pattern texts, keys and
// problems are that stage's (stage 1's otherwise). The result stays valid
// until the next call.
EMSCRIPTEN_KEEPALIVE const char* kestrune_check(const char* model, std::size_t modelSize, const char* modelName,
                                                const char* dictionary, std::size_t dictionarySize,
                                                const char* dictionaryName, const char* settings,
                                                std::size_t settingsSize, const char* modelNumber, const char* edits,
                                                int stage, int withDrive) {
  try {
    std::uint16_t number = 0;
    if (!lights::ReadModelNumber(shell::IniFile::TrimText(modelNumber, true, true), number)) {
      result = "{\"errors\":[" + Json(ModelNumberMessage(modelNumber)) + "]}";
    } else {
      result = Check({model, modelSize}, modelName, {dictionary, dictionarySize}, dictionaryName, settings,
                     settingsSize, number, edits, stage, withDrive != 0);
    }
  } catch (const std::exception& e) {
    result = "{\"errors\":[" + Json(std::string("the check failed: ") + e.what()) + "]}";
  } catch (...) {
    result = "{\"errors\":[\"the check failed\"]}";
  }
  return result.c_str();
}

// "" when a model file or texture dictionary of `size` bytes may be read,
// else the one line that refuses it, so that the page need not read it at all.
EMSCRIPTEN_KEEPALIVE const char* kestrune_size_refusal(double size, const char* name) {
  result = size >= 0 && size < 1.8e19 ? modelfile::SizeRefusal(static_cast<std::uint64_t>(size), name) : "";
  return result.c_str();
}

}  // extern "C"
