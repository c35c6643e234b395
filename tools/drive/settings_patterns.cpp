/*
 * Carries light patterns from parsed settings into a model description as text, and from that text
 * back into parsed readings for the verdict. TakeSettingsPatterns fills the description and
 * collects the lines to show. StageReadings parses a description's patterns again and holds the
 * results that its view points into.
 */
#include "drive/settings_patterns.hpp"

#include "shell/ini_file.hpp"
#include "shell/settings.hpp"

namespace drive {

std::vector<std::string> TakeSettingsPatterns(const shell::IniFile& settings, std::uint16_t modelId,
                                              ModelDescription& model) {
  std::vector<std::string> problems;
  const lights::PatternTable table = lights::ReadModelPatterns(settings.sections, problems);
  const std::string section = lights::IgnoredPatternLineStart(lights::ModelSectionName(modelId));
  std::vector<std::string> lines;
  if (settings.readInPart) lines.push_back(shell::kReadInPartLine);
  for (const std::string& problem : problems) {
    // rfind with position 0 matches only at the start, so problems of other sections are dropped.
    if (problem.rfind(section, 0) == 0) lines.push_back(problem);
  }
  // Cleared before the lookup, so a model missing from the table ends with no patterns rather than
  // those it came with.
  model.sirenPattern.clear();
  model.strobePattern.clear();
  model.laterStages.clear();
  const auto found = table.find(modelId);
  if (found == table.end()) {
    lines.push_back("no pattern for model " + std::to_string(modelId) + ", so the default cycles run");
    return lines;
  }
  const auto written = [](bool has, const lights::LightPattern& pattern, lights::PatternKind kind) {
    return has ? lights::PatternText(pattern, kind) : std::string();
  };
  // The table's first stage fills the model's own two patterns; later ones go to laterStages under
  // their own numbers.
  for (std::size_t s = 0; s < found->second.stageCount; ++s) {
    const lights::StagePatterns& stage = found->second.stages[s];
    const std::string siren = written(stage.hasSiren, stage.siren, lights::PatternKind::Siren);
    const std::string strobe = written(stage.hasStrobe, stage.strobe, lights::PatternKind::Strobe);
    if (s == 0) {
      model.sirenPattern = siren;
      model.strobePattern = strobe;
    } else {
      model.laterStages.push_back(ModelDescription::Stage{stage.number, siren, strobe});
    }
  }
  return lines;
}

// The patterns are already in the plugin's own written form, so they read back whole.
StageReadings::StageReadings(const ModelDescription& model) {
  Add(model.sirenPattern, model.strobePattern);
  for (const ModelDescription::Stage& stage : model.laterStages) Add(stage.sirenPattern, stage.strobePattern);
}

// The pointers lead into readings_, so this object must outlive the result; a null marks a pattern
// that did not read.
std::vector<verdict::Patterns> StageReadings::View() const {
  std::vector<verdict::Patterns> stages;
  for (const auto& [siren, strobe] : readings_) {
    stages.push_back({siren.Ok() ? &siren.pattern : nullptr, strobe.Ok() ? &strobe.pattern : nullptr});
  }
  return stages;
}

void StageReadings::Add(const std::string& siren, const std::string& strobe) {
  readings_.emplace_back(lights::ReadPattern(siren, lights::PatternKind::Siren),
                         lights::ReadPattern(strobe, lights::PatternKind::Strobe));
}

}  // namespace drive
