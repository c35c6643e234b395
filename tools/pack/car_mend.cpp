#include "pack/car_mend.hpp"

#include <utility>

#include "mend/mend.hpp"

namespace pack {

CarMend MendPackCar(const PairedCar& car, std::string_view model, std::string_view dictionary,
                    std::optional<std::string_view> settings) {
  CarMend result;
  if (!Readable(car.modelPart) || !Readable(car.dictionaryPart)) return result;
  mend::Mended mended =
      mend::MendCar(model, car.modelFile, dictionary, car.dictionaryFile, {}, TableCheck(settings, car.number));
  if (!mended.errors.empty()) {
    result.status = "not mended: " + mended.errors.front();
    return result;
  }
  std::string made, waiting;
  for (const mend::Fix& fix : mended.fixes) {
    if (fix.made) {
      made += (made.empty() ? "" : "; ") + fix.what;
    } else {  // waits for a choice, or says why it is not made
      waiting += (waiting.empty() ? "" : "; ") + fix.what;
    }
  }
  for (const std::string& note : mended.notes) waiting += (waiting.empty() ? "" : "; ") + note;
  if (mended.Changed() && mended.after && mended.after->errors.empty()) {
    result.mended = true;
    result.status = "mended: " + made;
    result.after = CarVerdict{std::move(mended.after->errors), std::move(mended.after->verdict)};
    if (mended.modelChanged) result.model = std::move(mended.model);
    if (mended.dictionaryChanged) result.dictionary = std::move(mended.dictionary);
  }
  if (!waiting.empty()) {
    result.waiting = !mended.Waiting().empty();
    result.status += (result.status.empty() ? "" : "; ") + std::string(result.waiting ? "needs a choice: " : "") + waiting;
  }
  return result;
}

}  // namespace pack
