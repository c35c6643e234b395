#pragma once
// The one check of a car, in steps over the car read once: ReadCar reads its
// model file and texture dictionary; Check judges it (with optionally the
// settings, the model number and a light stage), then draws and drives it;
// Drive drives a car checked without a drive. The command line (scripts/run
// --model), the mend, the pack and the checker page all keep the car they
// read and hand it on; they only word or draw what the check returns.
//
// The result, in the order a front end shows it:
//   errors         the readers' messages, model first; when there are any,
//                  nothing else is filled
//   settingsLines  what the settings say about the model's patterns: each
//                  pattern the plugin would ignore, as its log words it, or
//                  that there is no pattern for the model
//   reloadSettingsLines   the same for the settings a reload brings, with or
//                  without a drive
//   sirenPattern, strobePattern   stage 1's patterns in use, as written
//   sirenPatternRead, strobePatternRead   the same as the plugin reads them, in
//                  its own written form; "" where it ignores the pattern
//   sirenProblem, strobeProblem   the line of settingsLines about each, or ""
//   shown          the stage whose patterns the checker page's fields show and
//                  edit: its keys, their texts and the lines about them
//   section        the model's section as its pattern keys stand, ready to
//                  paste into the settings file
//   stageNames     a model with light stages: each stage in words, stage 1 first
//   verdict        what the plugin does with each light node and each cycle,
//                  and every reason that stands in the way of lighting
//   words          the verdict in words (verdict/words.hpp): the node table,
//                  the whole-vehicle lines, and why a car never lights
//                  (words.neverLights) when it never does
//   notes          the verdict's words as text, headed by the files' names
//   sharedLines    the light textures only the shared dictionary holds
//   scene          the car's body and where its light nodes sit
//   drawable       what the 3D view draws of the car, when asked for
//   timeline       the drive's frames: which nodes the plugin lit in each;
//                  rows but no frames when there was no drive (asked for none,
//                  or the car never lights)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drive/drive_settings.hpp"
#include "lights/light_phases.hpp"
#include "modelfile/model.hpp"
#include "modelfile/places.hpp"
#include "testhost/model_spec.hpp"
#include "verdict/verdict.hpp"
#include "verdict/words.hpp"
#include "picture/drawable.hpp"
#include "picture/scene.hpp"
#include "drive/timeline.hpp"

namespace check {

// A car read once: its two files' bytes and names, the model and dictionary
// read from them with the places the reader noted (for the editors), and the
// plugin's view of it (every host's model, verdict/host_model.hpp). Moved,
// never copied: everything that reads the car reads this.
struct Car {
  std::string modelBytes, modelName;
  std::string dictionaryBytes, dictionaryName;
  // The readers' messages, the model's first: both files are read even when
  // the first fails, so that one check names every fault. When there are
  // any, nothing below is filled.
  std::vector<std::string> errors;
  modelfile::Model model;
  modelfile::ModelPlaces modelPlaces;
  modelfile::Dictionary dictionary;
  modelfile::DictionaryPlaces dictionaryPlaces;
  testhost::ModelSpec host;

  Car() = default;
  Car(Car&&) = default;
  Car& operator=(Car&&) = default;
  Car(const Car&) = delete;
  Car& operator=(const Car&) = delete;
  bool Read() const { return errors.empty(); }
};

Car ReadCar(std::string modelBytes, std::string modelName, std::string dictionaryBytes, std::string dictionaryName);

// Runs a drive: the light core over the model in memory (preview::Simulate,
// the default), or the real plugin in the test host. `problems` gets the
// lines the plugin's log shows for the settings written for the drive.
using DriveRunner = preview::Timeline (*)(const preview::DriveSettings& settings,
                                          std::vector<std::string>* problems);

struct CheckOptions {
  // The bytes of a settings file (Kestrune.ini); none: no settings file.
  std::optional<std::string_view> settings;
  std::uint16_t modelNumber = lights::kDefaultModelNumber;
  // 0: every stage, stepped by the key in the drive; N: stage N alone, run
  // from switching on as if it were the model's only one. The verdict always
  // describes every stage.
  int stage = 0;
  // Stage 1's patterns instead of the settings' own; "" takes the pattern away.
  std::optional<std::string> sirenPattern;
  std::optional<std::string> strobePattern;
  // Pattern keys of the model's section ("SirenPattern2") set to these texts
  // before the settings are read, as the checker page's fields edit any stage;
  // "" takes the key away. Keys that are no pattern key are left alone.
  std::vector<std::pair<std::string, std::string>> patternEdits;
  // False: the verdict alone, with no drive.
  bool drive = true;
  // True: the drawable too, textures decoded (a 3D view's data).
  bool drawable = false;
  // The game's shared vehicle dictionary (vehicle.txd), whose textures the
  // drawable takes where the car's own dictionary lacks them, as the game
  // does. The verdict does not read it: the plugin reads the car's own alone.
  std::optional<std::string_view> sharedDictionary;
  std::string sharedDictionaryName = "vehicle.txd";
  // The car's verdict, judged before under these very options (the settings,
  // the model number, the pattern edits): taken as it is, the car not judged
  // again. Null: the check judges it.
  const modelfile::Verdict* judged = nullptr;
  // A second settings file whose patterns for the model a reload brings
  // mid-drive, the reload key pressed at `reloadAt` ms (-1: the drive's own
  // time); none: no reload.
  std::optional<std::string_view> reloadSettings;
  std::int64_t reloadAt = -1;
  // The drive: its key, length, frame rate, the plugin file for a runner that
  // loads it, and the runner (null: the light core over the model in memory).
  int key = 0x4C;
  std::uint32_t ms = 3600;
  unsigned fps = 60;
  std::string plugin;
  DriveRunner runner = nullptr;
};

struct CheckResult {
  std::vector<std::string> errors;
  std::vector<std::string> settingsLines;
  std::vector<std::string> reloadSettingsLines;  // the same for the reload's settings
  std::string sirenPattern, strobePattern;
  std::string sirenPatternRead, strobePatternRead;
  std::string sirenProblem, strobeProblem;
  // The picked stage, or stage 1 when every stage runs.
  struct ShownStage {
    std::string sirenKey, strobeKey;
    std::string siren, strobe;
    std::string sirenProblem, strobeProblem;
  } shown;
  std::string section;
  std::vector<std::string> stageNames;
  modelfile::Verdict verdict;
  modelfile::VerdictWords words;
  std::string notes;
  // With a shared dictionary: each light texture it holds and the car's own
  // lacks, which the plugin does not take from it.
  std::vector<std::string> sharedLines;
  preview::Scene scene;
  preview::Drawable drawable;
  preview::Timeline timeline;
  // The drive as the check set it up, for Drive to run later.
  std::optional<preview::DriveSettings> driveSettings;

  bool Driven() const { return !timeline.frames.empty(); }
};

// The car judged, drawn when asked, and driven when asked and some node
// would light. A car that did not read gives its errors alone. Exceptions
// of the runner pass through.
CheckResult Check(const Car& car, const CheckOptions& options = {});

// A car checked without its drawable, drawn now, with the shared dictionary
// of `options` where given.
void Draw(const Car& car, const CheckOptions& options, CheckResult& result);

// A car checked without a drive, driven now by `runner` (null: the light core
// over the model in memory); nothing when no node would light. The drive's
// lines about the settings join the result's.
void Drive(const Car& car, CheckResult& result, DriveRunner runner = nullptr);

// The verdict's words as text, headed by the files' names.
std::string NotesOf(std::string_view modelName, std::string_view dictionaryName, const modelfile::VerdictWords& words,
                    const modelfile::Model& model);

// ReadCar and Check in one, for a caller that keeps no car.
CheckResult CheckModel(std::string_view modelBytes, std::string_view modelName, std::string_view dictionaryBytes,
                       std::string_view dictionaryName, const CheckOptions& options = {});

}  // namespace check
