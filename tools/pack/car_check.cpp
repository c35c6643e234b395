#include "pack/car_check.hpp"

#include <variant>

#include "model_description.hpp"
#include "modelfile/reader.hpp"
#include "settings_patterns.hpp"
#include "shell/ini_file.hpp"

namespace pack {

CarVerdict JudgeCar(std::string_view model, std::string_view modelName, std::string_view dictionary,
                    std::string_view dictionaryName, std::optional<std::string_view> settings,
                    std::optional<std::uint16_t> number) {
  CarVerdict result;
  // Both files are read even when the first fails, so one check names every fault.
  const modelfile::ModelResult readModel = modelfile::ReadModel(model, modelName);
  const modelfile::DictionaryResult readDictionary = modelfile::ReadDictionary(dictionary, dictionaryName);
  if (const auto* error = std::get_if<modelfile::ReadError>(&readModel)) result.errors.push_back(error->message);
  if (const auto* error = std::get_if<modelfile::ReadError>(&readDictionary)) result.errors.push_back(error->message);
  if (!result.errors.empty()) return result;
  preview::ModelDescription description;
  if (settings && number) {
    preview::TakeSettingsPatterns(shell::IniFile::FromText(*settings), *number, description);
  }
  const preview::StageReadings patterns(description);
  result.verdict = modelfile::JudgeStages(std::get<modelfile::Model>(readModel),
                                          std::get<modelfile::Dictionary>(readDictionary), patterns.View());
  return result;
}

Row CheckCar(std::size_t index, const PairedCar& car, std::string_view model, std::string_view dictionary,
             std::optional<std::string_view> settings) {
  Row row;
  row.car = index;
  row.number = car.number;
  row.model = car.model;
  row.dictionary = car.dictionary;
  if (!car.modelPart || !car.dictionaryPart) {
    row.outcome = Outcome::missing;
    if (!car.modelPart) row.detail = car.modelFile;
    if (!car.dictionaryPart) row.detail += (row.detail.empty() ? "" : ", ") + car.dictionaryFile;
    return row;
  }
  for (const auto& [part, name] : {std::pair(car.modelPart, &car.modelFile), std::pair(car.dictionaryPart, &car.dictionaryFile)}) {
    if (!Readable(part)) {
      row.outcome = Outcome::damaged;
      row.detail += (row.detail.empty() ? "" : "; ") + modelfile::SizeRefusal(part->size, *name);
    }
  }
  if (row.outcome == Outcome::damaged) return row;
  const CarVerdict checked = JudgeCar(model, car.modelFile, dictionary, car.dictionaryFile, settings, car.number);
  if (!checked.errors.empty()) {
    row.outcome = Outcome::damaged;
    for (const std::string& error : checked.errors) row.detail += (row.detail.empty() ? "" : "; ") + error;
    return row;
  }
  bool lookAlike = false;
  for (const modelfile::NodeReport& node : checked.verdict.nodes) {
    if (node.present) row.nodes.emplace_back(node.name);
    if (node.lights) row.lit.emplace_back(node.name);
    lookAlike = lookAlike || !node.caseVariant.empty();
  }
  if (!checked.verdict.neverLights.empty()) {
    row.outcome = row.nodes.empty() && !lookAlike ? Outcome::noLightNodes : Outcome::neverLights;
    row.detail = checked.verdict.neverLights;
  } else {
    row.outcome = Outcome::lights;
  }
  return row;
}

}  // namespace pack
