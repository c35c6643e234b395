/*
 * Runs the mend on one car and reduces its result to what the table and the pack's plan need. Both
 * MendPackCar forms end in Taken, one starting from bytes and the other from a car already read
 * and judged. Refuse can later withdraw a mend, and Status words whatever state results.
 */
#include "pack/car_mend.hpp"

#include <utility>

#include "mend/mend.hpp"
#include "mend/words.hpp"

namespace pack {

namespace {

// What the table says of a car's mend, and its new bytes.
CarMend Taken(mend::Mended mended) {
  CarMend result;
  if (!mended.errors.empty()) {
    result.error = mended.errors.front();
    return result;
  }
  // Asked before the fixes are moved out of `mended` on the next line.
  result.waiting = !mended.Waiting().empty();
  result.fixes = std::move(mended.fixes);
  result.notes = std::move(mended.notes);
  // New bytes are handed on only when the mended car was checked again without reader errors;
  // otherwise the fixes and notes stand alone.
  if (mended.Changed() && mended.after && mended.after->errors.empty()) {
    result.mended = true;
    result.after = CarVerdict{std::move(mended.after->errors), std::move(mended.after->verdict)};
    if (mended.modelChanged) result.model = std::move(mended.model);
    if (mended.dictionaryChanged) result.dictionary = std::move(mended.dictionary);
  }
  return result;
}

}  // namespace

CarMend MendPackCar(const PairedCar& car, std::string_view model, std::string_view dictionary,
                    std::optional<std::string_view> settings, const mend::Choices& choices) {
  if (!Readable(car.modelPart) || !Readable(car.dictionaryPart)) return {};
  return Taken(mend::MendCar(model, car.modelFile, dictionary, car.dictionaryFile, choices,
                             TableCheck(settings, car.number)));
}

CarMend MendPackCar(const PairedCar& car, const CheckedCar& checked, std::optional<std::string_view> settings) {
  if (!checked.read) return {};
  return Taken(mend::MendCar(*checked.read, checked.verdict, {}, TableCheck(settings, car.number)));
}

// The fixes, notes and `waiting` stay, since Status still words them beside `refused`.
void Refuse(CarMend& mend, const std::string& why) {
  mend.mended = false;
  mend.model.reset();
  mend.dictionary.reset();
  mend.after.reset();
  mend.refused = why;
}

std::string CarMend::Status() const {
  if (!error.empty()) return mend::RefusedStatus(error);
  return mend::PackStatus(fixes, notes, mended, waiting, refused);
}

}  // namespace pack
