#pragma once
// The car the checker page shows, as its last check read and judged it: the
// drive and the mend of that car take it from here rather than reading and
// judging it again.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "check/check.hpp"

namespace web {

struct ShownCar {
  check::Car car;
  check::CheckResult result;
  // Judged as the mend judges a car: no settings, no pattern edits, the
  // default model number.
  bool plain = false;
  // The game's shared dictionary given with it, and its name.
  std::optional<std::string> shared;
  std::string sharedName;

  void UseShared(check::CheckOptions& options) const {
    if (!shared) return;
    options.sharedDictionary = *shared;
    options.sharedDictionaryName = sharedName;
  }

  // The car was read from these very files.
  bool Holds(std::string_view model, std::string_view modelName, std::string_view dictionary,
             std::string_view dictionaryName) const {
    return car.modelName == modelName && car.dictionaryName == dictionaryName && car.modelBytes == model &&
           car.dictionaryBytes == dictionary;
  }
};

ShownCar& Shown();

// A verdict of the car judged before under the options it is handed, or null
// where there is none (the check then judges the car).
using KeptVerdict = std::function<const modelfile::Verdict*(const check::CheckOptions&)>;

// kestrune_check of these files (its arguments, as it takes them), the car
// then the one shown; where `kept` gives a verdict, the car is read but not
// judged again.
const char* CheckFiles(const char* model, std::size_t modelSize, const char* modelName, const char* dictionary,
                       std::size_t dictionarySize, const char* dictionaryName, const char* settings,
                       std::size_t settingsSize, const char* modelNumber, const char* edits, int stage, int withDrive,
                       const char* shared, std::size_t sharedSize, const char* sharedName, const KeptVerdict& kept);

}  // namespace web
