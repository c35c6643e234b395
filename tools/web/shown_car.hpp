#pragma once
// The car the checker page shows, as its last check read and judged it: the
// drive and the mend of that car take it from here rather than reading and
// judging it again.

#include <cstddef>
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

}  // namespace web
