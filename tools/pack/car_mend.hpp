#pragma once
// One car of a pack mended from its two files' bytes: every fix that needs no
// choice, as "Mend the pack" and `--archive … --mend` make them, and what the
// table says of it.

#include <optional>
#include <string>
#include <string_view>

#include "mend/mend.hpp"
#include "pack/car_check.hpp"
#include "pack/pairing.hpp"

namespace pack {

struct CarMend {
  bool mended = false;
  bool waiting = false;  // a fix waits for a choice the model maker makes
  // The new bytes of the files a mend changed.
  std::optional<std::string> model, dictionary;
  // The mended files' verdict, as the table's check gives it, when mended.
  std::optional<CarVerdict> after;
  // What the mend found: its fixes, made or not, and its notes; why it
  // mended nothing (the mend's first error); why its mend was taken back.
  std::vector<mend::Fix> fixes;
  std::vector<std::string> notes;
  std::string error, refused;

  // "mended: …", "needs a choice: …", both, "not mended: …", or "" when the
  // car needs nothing a mend makes (mend/words.hpp words it).
  std::string Status() const;
};

// `model` and `dictionary` are the bytes of the car's parts; a car with a
// part missing or too large gets nothing. `settings`: as the table's check
// takes them; `choices`: what the model maker picked for this car.
CarMend MendPackCar(const PairedCar& car, std::string_view model, std::string_view dictionary,
                    std::optional<std::string_view> settings = std::nullopt, const mend::Choices& choices = {});
// The same for a car its check read and judged: neither is done again.
CarMend MendPackCar(const PairedCar& car, const CheckedCar& checked, std::optional<std::string_view> settings);

// The car's mend taken back, `why` said in its status ("not mended: why"):
// its new bytes are dropped, what waits for a choice still waits.
void Refuse(CarMend& mend, const std::string& why);

}  // namespace pack
