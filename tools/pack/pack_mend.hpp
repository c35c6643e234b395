#pragma once
// A pack's mend planned: each car mended with the fixes that need no choice
// (MendPackCar) and its mended files placed where they came from, an
// archive's entry (the file, the entry's place in its directory) or a loose
// file. The front ends read the cars' parts and write what the plan gives;
// they keep no mended bytes of their own.
//
// One place takes one set of bytes. A car whose mend would give a place
// other bytes than an earlier car's mend gave it (two cars of one
// dictionary, each wanting it mended its own way) is not mended, and says
// why. A place that cannot be written takes its cars' mends back with it, so
// that every car called mended has its files in the output.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "archive/rewrite.hpp"
#include "pack/car_mend.hpp"
#include "pack/pairing.hpp"

namespace pack {

// Where a mended file goes: entry `entry` of archive `file`, or the loose
// file `file` (the caller's index of the file, as in Stretch).
struct Destination {
  std::size_t file = 0;
  std::optional<std::size_t> entry;
  friend bool operator<(const Destination& a, const Destination& b) {
    return a.file != b.file ? a.file < b.file : a.entry < b.entry;
  }
};

struct MendedFile {
  Destination place;
  std::string name;  // the car's name for it: "copcarla.txd"
  std::string bytes;
  std::string car;   // the model of the car whose mend gave it first
};

class PackMend {
 public:
  // Car `index` of the pairing mended from its two parts' bytes (as
  // MendPackCar), its mended files taken into the plan unless refused.
  CarMend Mend(std::size_t index, const PairedCar& car, std::string_view model, std::string_view dictionary,
               std::optional<std::string_view> settings = std::nullopt);
  // Car `index`'s mend, made elsewhere by MendPackCar (the page's workers),
  // taken into the plan as Mend takes it.
  CarMend Take(std::size_t index, const PairedCar& car, CarMend mend);

  // The archives (their file indices) with mended entries, in order.
  std::vector<std::size_t> Archives() const;
  // Archive `file`'s mended entries by their place in its directory.
  std::vector<archive::Replacement> Replacements(std::size_t file) const;
  // Archive `file` with its mended entries: the pieces to write, or the line
  // that says why it cannot be written. `head`: its first bytes, at least
  // its whole directory; `size`: the whole file's.
  std::variant<std::vector<archive::Segment>, std::string> Rewrite(std::size_t file, std::string_view head,
                                                                   std::uint64_t size) const;
  // The mended loose files, in file order.
  std::vector<const MendedFile*> Loose() const;

  // Nothing mended could be written into file `file`, for the reason `why`:
  // the cars with a file there are mended no more, and no file of theirs is
  // offered but one another car's mend also gave. → those cars and their
  // status now ("not mended: why", and what still waits), in order.
  std::vector<std::pair<std::size_t, std::string>> Unwritten(std::size_t file, const std::string& why);

 private:
  struct Mended {
    std::vector<Destination> places;
    CarMend words;  // the car's mend without its bytes
  };
  std::map<Destination, MendedFile> files_;
  std::map<std::size_t, Mended> cars_;  // by the car's index
};

}  // namespace pack
