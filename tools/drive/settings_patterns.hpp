#pragma once
// A model's light patterns as the plugin takes them from its settings, for
// the preview program and the model checker page alike.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lights/light_pattern.hpp"
#include "drive/text_model.hpp"
#include "verdict/verdict.hpp"

namespace shell {
class IniFile;
}

namespace drive {

// Sets `model`'s patterns (stage by stage, in the plugin's own written form)
// from the settings' section for `modelId`, as the plugin reads them: a
// pattern it would ignore stays out, and that part runs the default cycle.
// Gives the lines to show: that only the file's first 1 MB was read, each of
// the section's ignored patterns as the plugin's log words them, or that the
// settings have no pattern for the model.
std::vector<std::string> TakeSettingsPatterns(const shell::IniFile& settings, std::uint16_t modelId,
                                              ModelDescription& model);

// The model's patterns read back, stage by stage, for the verdict.
class StageReadings {
 public:
  explicit StageReadings(const ModelDescription& model);
  std::vector<verdict::Patterns> View() const;

 private:
  void Add(const std::string& siren, const std::string& strobe);
  std::vector<std::pair<lights::PatternReading, lights::PatternReading>> readings_;
};

}  // namespace drive
