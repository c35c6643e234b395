/*
 * Turns a car's two files and a set of options into one result that front ends can show. ReadCar
 * parses both files into a Car, or leaves it with errors that make Check, Draw and Drive stop
 * early. Check first merges the pattern options into the settings, then has the verdict judged
 * over every stage, and only then narrows the model to a picked stage for the drive. It stores the
 * prepared drive settings in the result, which is how Drive can run at once or later. The helpers
 * at the top work on the model's settings section and on the log lines about its keys.
 */
#include "check/check.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "drive/model_file.hpp"
#include "verdict/host_model.hpp"
#include "modelfile/reader.hpp"
#include "drive/settings_patterns.hpp"
#include "shell/ini_file.hpp"
#include "drive/simulate.hpp"
#include "text/text.hpp"

namespace check {

namespace {

// A pattern field put into the model's section as the settings file would
// hold it: trimmed, and no key at all when empty.
void SetPattern(shell::IniFile& settings, const std::string& section, const std::string& key, std::string_view text) {
  const std::string_view value = shell::IniFile::TrimText(text, true, true);
  if (value.empty()) {
    // Looked up with find, so that taking away a key does not create an empty section.
    auto found = settings.sections.find(section);
    if (found != settings.sections.end()) found->second.erase(key);
  } else {
    settings.sections[section][key] = std::string(value);
  }
}

// The line about that key of the section, or "".
std::string ProblemOf(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
  // Matches from the start of the line alone, and the first matching line wins.
  const std::string start = lights::IgnoredPatternLineStart(section, key);
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) return line;
  }
  return "";
}

// The pattern keys a model's section may hold, stage by stage.
std::vector<std::string> PatternKeys() {
  // Siren then strobe for stage 1, then the same for stage 2 and on. SectionText writes its lines
  // in this order, and Check uses the list to tell pattern keys from others.
  std::vector<std::string> keys;
  for (std::size_t number = 1; number <= lights::kMaxLightStages; ++number) {
    keys.push_back(lights::StagePatternKey(lights::PatternKind::Siren, number));
    keys.push_back(lights::StagePatternKey(lights::PatternKind::Strobe, number));
  }
  return keys;
}

// The model's section as its pattern keys stand, ready to paste.
std::string SectionText(const shell::IniFile& settings, const std::string& section) {
  std::string text = "[" + section + "]\n";
  const auto found = settings.sections.find(section);
  if (found == settings.sections.end()) return text;
  // Walks the known keys rather than the section's own, so other settings in the section are left
  // out. A key that is present with an empty value is still written.
  for (const std::string& key : PatternKeys()) {
    const auto value = found->second.find(key);
    if (value != found->second.end()) text += key + " = " + value->second + "\n";
  }
  return text;
}

// The file's own name, without the folders a command line gave.
std::string FileName(std::string_view path) {
  // Either kind of slash counts: "cars/a.dff" and "cars\a.dff" both give "a.dff".
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Car ReadCar(std::string modelBytes, std::string modelName, std::string dictionaryBytes, std::string dictionaryName) {
  Car car;
  car.modelBytes = std::move(modelBytes);
  car.modelName = std::move(modelName);
  car.dictionaryBytes = std::move(dictionaryBytes);
  car.dictionaryName = std::move(dictionaryName);
  // The readers get the car's own strings, as the parameters have been moved from by now.
  modelfile::ModelResult model = modelfile::ReadModel(car.modelBytes, car.modelName, car.modelPlaces);
  modelfile::DictionaryResult dictionary =
      modelfile::ReadDictionary(car.dictionaryBytes, car.dictionaryName, car.dictionaryPlaces);
  if (const auto* error = std::get_if<modelfile::ReadError>(&model)) car.errors.push_back(error->message);
  if (const auto* error = std::get_if<modelfile::ReadError>(&dictionary)) car.errors.push_back(error->message);
  if (!car.errors.empty()) {
    // A reader may have noted places before the other file failed, so both are emptied to keep a
    // failed car down to its errors.
    car.modelPlaces = {};
    car.dictionaryPlaces = {};
    return car;
  }
  car.model = std::get<modelfile::Model>(std::move(model));
  car.dictionary = std::get<modelfile::Dictionary>(std::move(dictionary));
  // Made from the car's members, since the local results were moved from just above.
  car.host = modelfile::HostModelOf(car.model, car.dictionary);
  return car;
}

std::string NotesOf(std::string_view modelName, std::string_view dictionaryName, const modelfile::VerdictWords& words,
                    const modelfile::Model& model) {
  std::string notes = "Model " + std::string(modelName) + ", texture dictionary " + std::string(dictionaryName) +
                      "\n" + preview::VerdictText(words);
  for (const std::string& line : modelfile::MeshNotes(model)) notes += "- " + line + "\n";
  return notes;
}

CheckResult CheckModel(std::string_view modelBytes, std::string_view modelName, std::string_view dictionaryBytes,
                       std::string_view dictionaryName, const CheckOptions& options) {
  // The bytes and names are copied because a Car owns its strings; this temporary one lives until
  // Check returns.
  return Check(ReadCar(std::string(modelBytes), std::string(modelName), std::string(dictionaryBytes),
                       std::string(dictionaryName)),
               options);
}

CheckResult Check(const Car& car, const CheckOptions& options) {
  CheckResult result;
  result.errors = car.errors;
  if (!result.errors.empty()) return result;
  const modelfile::Model& model = car.model;
  const std::string_view modelName = car.modelName;

  // The settings, with the pattern fields (when given) as the model's stage 1.
  shell::IniFile settings = shell::IniFile::FromText(options.settings.value_or(std::string_view()));
  const std::string section = lights::ModelSectionName(options.modelNumber);
  // An option that is not set leaves the settings' own pattern; one set to empty text removes it.
  if (options.sirenPattern) SetPattern(settings, section, lights::kSirenPatternKey, *options.sirenPattern);
  if (options.strobePattern) SetPattern(settings, section, lights::kStrobePatternKey, *options.strobePattern);
  const std::vector<std::string> patternKeys = PatternKeys();
  bool anyPattern = false;
  // Runs after the two fields above, so an edit of the same key wins, and of two edits to one key
  // the later wins.
  for (const auto& [key, text] : options.patternEdits) {
    if (std::find(patternKeys.begin(), patternKeys.end(), key) != patternKeys.end()) {
      SetPattern(settings, section, key, text);
    }
  }
  // Looks at the section after the edits, so patterns from the file count too, and an edit that
  // removes the last key leaves this false.
  if (const auto found = settings.sections.find(section); found != settings.sections.end()) {
    for (const std::string& key : patternKeys) anyPattern = anyPattern || found->second.count(key) > 0;
  }
  result.section = SectionText(settings, section);
  result.sirenPattern = settings.TextValue(section, lights::kSirenPatternKey, "");
  result.strobePattern = settings.TextValue(section, lights::kStrobePatternKey, "");

  preview::DriveSettings drive;
  drive.model = preview::ModelDescription{};
  drive.model.name = FileName(modelName);
  drive.modelIndex = options.modelNumber;
  drive.key = options.key;
  drive.ms = options.ms;
  drive.fps = options.fps;
  drive.plugin = options.plugin;
  // With neither a settings file nor a pattern there is nothing to report, and settingsLines stays
  // empty. A settings file that was given is read even when it holds no pattern for the model.
  if (options.settings || anyPattern) {
    result.settingsLines = preview::TakeSettingsPatterns(settings, options.modelNumber, drive.model);
  }
  // Copied now because a picked later stage overwrites these fields of drive.model further down,
  // while the result must keep stage 1's reading.
  result.sirenPatternRead = drive.model.sirenPattern;
  result.strobePatternRead = drive.model.strobePattern;
  result.sirenProblem = ProblemOf(result.settingsLines, section, lights::kSirenPatternKey);
  result.strobeProblem = ProblemOf(result.settingsLines, section, lights::kStrobePatternKey);
  // What the reload's settings say is told whether or not there is a drive.
  std::optional<preview::ModelDescription> reloaded;
  if (options.reloadSettings) {
    // Starts as a copy of the description before a picked stage narrows it; the reload's patterns
    // are then read into the copy, leaving drive.model alone.
    reloaded = drive.model;
    result.reloadSettingsLines = preview::TakeSettingsPatterns(shell::IniFile::FromText(*options.reloadSettings),
                                                               options.modelNumber, *reloaded);
  }

  // Built while drive.model still has its later stages, since the verdict covers them all.
  const preview::StageReadings patterns(drive.model);
  // The car's host view, made once when it was read: the verdict's runs and the drive share it.
  result.verdict = options.judged ? *options.judged
                                  : modelfile::JudgeStages(model, car.dictionary, car.host, patterns.View());
  result.words = modelfile::WordVerdict(result.verdict);
  result.notes = NotesOf(modelName, car.dictionaryName, result.words, model);
  const std::size_t stages = drive.model.StageCount();
  if (stages > 1) {
    for (std::size_t s = 0; s < stages; ++s) result.stageNames.push_back(drive.model.StageText(s));
  }
  // The fields show the picked stage (stage 1 when every stage runs), by the
  // number its keys carry.
  const bool picked = options.stage >= 1 && static_cast<std::size_t>(options.stage) <= stages && stages > 1;
  // laterStages begins with stage 2, hence the 2 taken off. If its entries carry the numbers 2 and
  // 4, option 3 reads entry 1 and shows the keys of number 4.
  const std::size_t shownNumber =
      picked && options.stage > 1
          ? static_cast<std::size_t>(drive.model.laterStages[static_cast<std::size_t>(options.stage) - 2].number)
          : 1;
  result.shown.sirenKey = lights::StagePatternKey(lights::PatternKind::Siren, shownNumber);
  result.shown.strobeKey = lights::StagePatternKey(lights::PatternKind::Strobe, shownNumber);
  result.shown.siren = settings.TextValue(section, result.shown.sirenKey, "");
  result.shown.strobe = settings.TextValue(section, result.shown.strobeKey, "");
  result.shown.sirenProblem = ProblemOf(result.settingsLines, section, result.shown.sirenKey);
  result.shown.strobeProblem = ProblemOf(result.settingsLines, section, result.shown.strobeKey);
  // A stage picked on its own runs from switching on as if it were the
  // model's only one; the verdict still describes them all.
  if (picked) {
    // Stage 1's patterns are already in the model's main fields, so picking it needs just the
    // later stages dropped.
    if (options.stage > 1) {
      const preview::ModelDescription::Stage& picked = drive.model.laterStages[static_cast<std::size_t>(options.stage) - 2];
      drive.model.sirenPattern = picked.sirenPattern;
      drive.model.strobePattern = picked.strobePattern;
    }
    // Comes after the copy above, which reads from an entry of this list. The default script below
    // then sees the narrowed model.
    drive.model.laterStages.clear();
  }

  result.scene = preview::SceneOf(model, result.verdict);
  if (options.sharedDictionary) {
    const modelfile::DictionaryResult shared =
        modelfile::ReadDictionary(*options.sharedDictionary, options.sharedDictionaryName);
    // Null when the shared dictionary could not be read; the loop then adds no lines, and the
    // failure is not reported as an error of the car.
    const auto* names = std::get_if<modelfile::Dictionary>(&shared);
    for (const auto& [texture, own] : {std::pair{lights::kLightTexture, result.verdict.hasLightTexture},
                                       std::pair{lights::kLitTexture, result.verdict.hasLitTexture}}) {
      // A line is due just when the car lacks the texture and the shared dictionary has it.
      if (own || !names || std::find(names->textures.begin(), names->textures.end(), texture) == names->textures.end()) {
        continue;
      }
      result.sharedLines.push_back(options.sharedDictionaryName + " holds " + text::Quote(texture) +
                                   ", but the plugin takes it only from the car's own " +
                                   FileName(car.dictionaryName) + ", which lacks it");
    }
  }
  // Needs the verdict, so it cannot move above the judging.
  if (options.drawable) Draw(car, options, result);
  // Until a drive runs, the timeline's rows alone: the picture still shows where the nodes are.
  result.timeline.title = drive.model.name;
  for (const preview::NodePlace& node : result.scene.nodes) result.timeline.rows.push_back(node.name);
  drive.script = preview::DefaultScript(drive.ms, drive.model.StageCount() > 1);
  if (reloaded) {
    // The reload event is added together with the description it switches to, so the script has no
    // reload without one.
    drive.reloaded = std::move(reloaded);
    drive.script.push_back({preview::ReloadMs(drive.ms, options.reloadAt), preview::EventKind::Reload});
  }
  // Stored even when no drive is asked for, so that a later call to Drive finds it; it must also
  // precede the call below, which reads it from the result.
  result.driveSettings = std::move(drive);
  if (options.drive) Drive(car, result, options.runner);
  return result;
}

void Draw(const Car& car, const CheckOptions& options, CheckResult& result) {
  if (!result.errors.empty()) return;
  result.drawable = preview::DrawableOf(car.model, car.dictionary, car.dictionaryPlaces, car.dictionaryBytes,
                                        FileName(car.dictionaryName), result.verdict,
                                        options.sharedDictionary.value_or(std::string_view()),
                                        options.sharedDictionaryName);
}

void Drive(const Car& car, CheckResult& result, DriveRunner runner) {
  // A drive would only show every node dark.
  if (!result.errors.empty() || !result.driveSettings || !result.verdict.AnyLights()) return;
  preview::DriveSettings& drive = *result.driveSettings;
  drive.hostModel = car.host;
  std::vector<std::string> problems;
  // Replaces the whole timeline, including the title and rows Check put there as a stand-by.
  result.timeline = (runner != nullptr ? runner : preview::Simulate)(drive, &problems);
  // The host model is lent for the run alone; a further Drive sets it again from the car.
  drive.hostModel.reset();
  for (const std::string& problem : problems) {
    bool known = false;
    // Whole lines are compared, so what Check already reported is not repeated. A line added here
    // counts as known for the next problem, which drops repeats within the runner's own list as
    // well.
    for (const std::string& line : result.settingsLines) known = known || line == problem;
    if (!known) result.settingsLines.push_back(problem);
  }
}

}  // namespace check
