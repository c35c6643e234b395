/*
 * Turns one car's two files into a table row and, along with it, the parsed car and the verdict
 * that a mend can start from. CheckPackCar first settles the cases that need no parsing, a missing
 * part and then an oversized one; what is left is read, checked and handed to RowOf for its
 * wording. CheckCar takes the same path and keeps the row alone, while JudgeCar gives the bare
 * verdict for bytes the caller names itself. Both checks draw their options from TableCheck, so
 * they judge alike.
 */
#include "pack/car_check.hpp"

#include <utility>

#include "check/check.hpp"
#include "verdict/words.hpp"

namespace pack {

check::CheckOptions TableCheck(std::optional<std::string_view> settings, std::optional<std::uint16_t> number) {
  check::CheckOptions options;
  options.drive = false;  // the table needs the verdict alone
  // Settings without a number cannot be matched to a model, so one without the other leaves both
  // options at their defaults.
  if (settings && number) {
    options.settings = *settings;
    options.modelNumber = *number;
  }
  return options;
}

CarVerdict JudgeCar(std::string_view model, std::string_view modelName, std::string_view dictionary,
                    std::string_view dictionaryName, std::optional<std::string_view> settings,
                    std::optional<std::uint16_t> number) {
  check::CheckResult checked =
      check::CheckModel(model, modelName, dictionary, dictionaryName, TableCheck(settings, number));
  return {std::move(checked.errors), std::move(checked.verdict)};
}

CheckedCar CheckPackCar(std::size_t index, const PairedCar& car, std::string model, std::string dictionary,
                        std::optional<std::string_view> settings) {
  CheckedCar checked;
  Row& row = checked.row;
  row.car = index;
  row.number = car.number;
  row.model = car.model;
  row.dictionary = car.dictionary;
  if (!car.modelPart || !car.dictionaryPart) {
    row.outcome = Outcome::missing;
    if (!car.modelPart) row.detail = car.modelFile;
    if (!car.dictionaryPart) row.detail += (row.detail.empty() ? "" : ", ") + car.dictionaryFile;
    return checked;
  }
  // Both parts are looked at before returning, so a car with two oversized files has both named in
  // its row.
  for (const auto& [part, name] : {std::pair(car.modelPart, &car.modelFile), std::pair(car.dictionaryPart, &car.dictionaryFile)}) {
    if (!Readable(part)) {
      row.outcome = Outcome::damaged;
      row.detail += (row.detail.empty() ? "" : "; ") + modelfile::SizeRefusal(part->size, *name);
    }
  }
  if (row.outcome == Outcome::damaged) return checked;
  checked.read = check::ReadCar(std::move(model), car.modelFile, std::move(dictionary), car.dictionaryFile);
  check::CheckResult result = check::Check(*checked.read, TableCheck(settings, car.number));
  checked.verdict = std::move(result.verdict);
  // `row` refers to checked.row, so this replaces the fields filled in above. RowOf gets a copy of
  // the verdict, because the mend still needs the one in `checked`.
  row = RowOf(index, car, CarVerdict{std::move(result.errors), checked.verdict});
  return checked;
}

Row CheckCar(std::size_t index, const PairedCar& car, std::string_view model, std::string_view dictionary,
             std::optional<std::string_view> settings) {
  return CheckPackCar(index, car, std::string(model), std::string(dictionary), settings).row;
}

Row RowOf(std::size_t index, const PairedCar& car, const CarVerdict& checked) {
  Row row;
  row.car = index;
  row.number = car.number;
  row.model = car.model;
  row.dictionary = car.dictionary;
  if (!checked.errors.empty()) {
    row.outcome = Outcome::damaged;
    for (const std::string& error : checked.errors) row.detail += (row.detail.empty() ? "" : "; ") + error;
    return row;
  }
  const verdict::Verdict& verdict = checked.verdict;
  bool lookAlike = false;
  for (const verdict::NodeReport& node : verdict.nodes) {
    if (node.present) row.nodes.emplace_back(node.name);
    if (node.lights) row.lit.emplace_back(node.name);
    lookAlike = lookAlike || !node.caseVariant.empty();
  }
  if (!verdict.AnyLights()) {
    // A node whose name differs by letter case alone is not present, yet it sets lookAlike: with
    // no present nodes and one such variant the car is neverLights, not noLightNodes.
    row.outcome = row.nodes.empty() && !lookAlike ? Outcome::noLightNodes : Outcome::neverLights;
    row.detail = verdict::NeverLightsWords(verdict);
  } else if (verdict.LightsPartly()) {
    row.outcome = Outcome::lightsPartly;
    row.detail = verdict::PartlyWords(verdict);
  } else {
    row.outcome = Outcome::lights;
  }
  return row;
}

}  // namespace pack
