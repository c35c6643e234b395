#pragma once
// One car of a pack checked from its two files' bytes: the one per-car check
// that the checker page and the preview program run, worded as a table row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modelfile/reader.hpp"
#include "check/check.hpp"
#include "verdict/verdict.hpp"
#include "pack/pairing.hpp"
#include "pack/table.hpp"

namespace pack {

// Whether the part is there and small enough to be read: a larger model or
// dictionary file is refused unread, as the model readers refuse it.
inline bool Readable(const std::optional<Stretch>& part) { return part && part->size <= modelfile::kMaxFileBytes; }

struct CarVerdict {
  std::vector<std::string> errors;  // the readers' messages; empty when both files read
  verdict::Verdict verdict;
};

// The check a table row takes: the verdict alone, with the settings'
// patterns for the car's number when both are known.
check::CheckOptions TableCheck(std::optional<std::string_view> settings, std::optional<std::uint16_t> number);

// The model's verdict with the settings' patterns for its number, when the
// number and the settings are known.
CarVerdict JudgeCar(std::string_view model, std::string_view modelName, std::string_view dictionary,
                    std::string_view dictionaryName, std::optional<std::string_view> settings,
                    std::optional<std::uint16_t> number);

// The car's row: `model` and `dictionary` are the bytes of its parts, unused
// when a part is missing or not Readable; `index` is the car's place in the
// pairing.
Row CheckCar(std::size_t index, const PairedCar& car, std::string_view model, std::string_view dictionary,
             std::optional<std::string_view> settings);

// A car of the pack read and judged once, for its row and then its mend.
struct CheckedCar {
  Row row;
  std::optional<check::Car> read;  // both parts there and Readable: the car as read
  verdict::Verdict verdict;        // the car read: its verdict, as TableCheck gives it
};

// The same as CheckCar, the car kept: the bytes are moved into it.
CheckedCar CheckPackCar(std::size_t index, const PairedCar& car, std::string model, std::string dictionary,
                        std::optional<std::string_view> settings);

// The row of a car whose two files read and were judged.
Row RowOf(std::size_t index, const PairedCar& car, const CarVerdict& checked);

}  // namespace pack
