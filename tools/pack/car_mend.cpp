/*
 * Runs the mend on one car's bytes and sorts its outcome into fixes made, fixes and notes pending,
 * and new bytes. Status joins these into the table's words, and Refuse later takes the bytes back
 * while keeping what is pending.
 */
#include "pack/car_mend.hpp"

#include <utility>

#include "mend/mend.hpp"

namespace pack {

namespace {

// The status from its parts: `first` ("mended: …", "not mended: …" or
// nothing), then what waits.
std::string Status(const CarMend& mend, const std::string& first) {
  std::string status = first;
  if (!mend.pending.empty()) {
    status += (status.empty() ? "" : "; ") + std::string(mend.waiting ? "needs a choice: " : "") + mend.pending;
  }
  return status;
}

}  // namespace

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
  for (const mend::Fix& fix : mended.fixes) {
    if (fix.made) {
      result.made += (result.made.empty() ? "" : "; ") + fix.what;
    } else {  // waits for a choice, or says why it is not made
      result.pending += (result.pending.empty() ? "" : "; ") + fix.what;
    }
  }
  for (const std::string& note : mended.notes) result.pending += (result.pending.empty() ? "" : "; ") + note;
  // New bytes are kept only if the mended files were checked again without errors. Otherwise
  // `made` may hold words, but `mended` stays false and the status leaves them out.
  if (mended.Changed() && mended.after && mended.after->errors.empty()) {
    result.mended = true;
    result.after = CarVerdict{std::move(mended.after->errors), std::move(mended.after->verdict)};
    if (mended.modelChanged) result.model = std::move(mended.model);
    if (mended.dictionaryChanged) result.dictionary = std::move(mended.dictionary);
  }
  // Notes alone do not count as waiting. Status reads `waiting` and `pending`, so both must be set
  // before it is called.
  result.waiting = !result.pending.empty() && !mended.Waiting().empty();
  result.status = Status(result, result.mended ? "mended: " + result.made : "");
  return result;
}

void Refuse(CarMend& mend, const std::string& why) {
  mend.mended = false;
  mend.model.reset();
  mend.dictionary.reset();
  mend.after.reset();
  mend.status = Status(mend, "not mended: " + why);
}

}  // namespace pack
