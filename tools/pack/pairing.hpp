#pragma once
// Which bytes make each car: with the vehicle list, the model and dictionary
// it names; without it, every model file with the dictionary of its own name.
// Names match without regard to letter case.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.hpp"
#include "archive/vehicle_list.hpp"

namespace pack {

// A stretch of one of the files given (by its index in the caller's list).
struct Stretch {
  std::size_t file = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::optional<std::size_t> entry;  // its place in the archive's directory; none: a loose file
};

// A file that can be read by name: an archive's entry or a loose file.
struct Stored {
  std::string name;   // with its extension, as written
  std::string where;  // the archive's name, or the loose file's path
  Stretch part;
  bool archived = false;  // an archive's entry
};

void AddArchive(std::vector<Stored>& files, std::size_t file, std::string_view archiveName,
                const archive::Directory& directory);
void AddLoose(std::vector<Stored>& files, std::size_t file, std::string_view path, std::uint64_t size);

struct PairedCar {
  std::optional<std::uint16_t> number;  // unknown without the vehicle list
  std::string model;                    // names without extension
  std::string dictionary;
  std::optional<Stretch> modelPart;  // none: not among the files
  std::optional<Stretch> dictionaryPart;
  std::string modelFile;                // "copcarla.dff": the names the readers' messages show
  std::string dictionaryFile;
};

struct Pairing {
  bool numbersKnown = false;  // a vehicle list was given
  bool fromArchive = false;   // some file came from an archive: a missing one is "not in the archive"
  std::vector<PairedCar> cars;
  std::vector<std::string> problems;
};

// `list` null: no vehicle list, so models pair with dictionaries by name.
// With the list, loose files that no car of it names are named in one line.
Pairing Pair(const std::vector<Stored>& files, const archive::VehicleList* list,
             std::string_view listName = "vehicles.ide");

}  // namespace pack
