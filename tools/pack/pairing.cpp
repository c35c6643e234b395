/*
 * Gathers archive entries and loose files into one list and finds each car's model and dictionary
 * in it by name. AddArchive and AddLoose fill the list, and its order matters: when a name occurs
 * twice, the earlier file wins. Pair builds an Index over the finished list, then walks either the
 * vehicle list or the model files. What is missing, doubled or unused becomes a line in
 * `problems`, and a car with missing parts is still listed.
 */
#include "pack/pairing.hpp"

#include <algorithm>
#include <utility>

#include "archive/files.hpp"
#include "text/text.hpp"

namespace pack {

using text::BaseName;
using text::Lower;
using text::Stem;

void AddArchive(std::vector<Stored>& files, std::size_t file, std::string_view archiveName,
                const archive::Directory& directory) {
  for (const archive::Entry& entry : directory.entries) {
    files.push_back({entry.name, std::string(BaseName(archiveName)), {file, entry.offset, entry.size, entry.index}, true});
  }
}

void AddLoose(std::vector<Stored>& files, std::size_t file, std::string_view path, std::uint64_t size) {
  // A loose file is its own whole stretch, from offset 0, and has no directory entry; that absence
  // is how later steps tell it from an archive's.
  files.push_back({std::string(BaseName(path)), std::string(path), {file, 0, size, std::nullopt}});
}

namespace {

// Holds a reference to the list, so the list must outlive it and stay unchanged: the sorted names
// point into it by position.
class Index {
 public:
  explicit Index(const std::vector<Stored>& files) : files_(files) {
    for (std::size_t i = 0; i < files.size(); ++i) byName_.emplace_back(Lower(files[i].name), i);
    std::sort(byName_.begin(), byName_.end());
  }

  // The first file of that name; a second one given is listed once.
  std::optional<Stretch> Find(const std::string& name, std::vector<std::string>& problems) {
    const std::string key = Lower(name);
    // Sorting by name and then position, with 0 as the lowest position, makes this land on the
    // first file given. For "Car.dff" at 1 and "car.dff" at 4, the keys are ("car.dff", 1) and
    // ("car.dff", 4), and 1 is used.
    auto at = std::lower_bound(byName_.begin(), byName_.end(), std::pair<std::string, std::size_t>(key, 0));
    if (at == byName_.end() || at->first != key) return std::nullopt;
    const auto again = at + 1;
    // Cars can share a dictionary, so the same name may be looked up many times; the flag keeps
    // the message to one. A third file of that name is not mentioned.
    if (again != byName_.end() && again->first == key && !reported_[again->second]) {
      const Stored& used = files_[at->second];
      const Stored& other = files_[again->second];
      problems.push_back(used.name + " is given twice, in " + used.where + " and in " + other.where +
                         "; the first is used");
      reported_[again->second] = true;
    }
    return files_[at->second].part;
  }

 private:
  const std::vector<Stored>& files_;
  std::vector<std::pair<std::string, std::size_t>> byName_;  // lowered names and places, sorted
  // Sized from files_, which must therefore be declared before it.
  std::vector<bool> reported_ = std::vector<bool>(files_.size());
};

}  // namespace

Pairing Pair(const std::vector<Stored>& files, const archive::VehicleList* list, std::string_view listName) {
  Pairing pairing;
  pairing.numbersKnown = list != nullptr;
  for (const Stored& file : files) pairing.fromArchive = pairing.fromArchive || file.archived;
  Index index(files);
  const auto pair = [&](std::optional<std::uint16_t> number, const std::string& model, const std::string& dictionary) {
    PairedCar car;
    car.number = number;
    car.model = model;
    car.dictionary = dictionary;
    car.modelFile = car.model + ".dff";
    car.dictionaryFile = car.dictionary + ".txd";
    car.modelPart = index.Find(car.modelFile, pairing.problems);
    car.dictionaryPart = index.Find(car.dictionaryFile, pairing.problems);
    return car;
  };
  if (list) {
    for (const archive::ListedCar& listed : list->cars) {
      PairedCar car = pair(listed.number, listed.model, listed.dictionary);
      // With both parts gone the line reads "copcarla.dff and copcarla.txd are not in the
      // archive"; with one gone, "copcarla.txd is not in the archive".
      std::string missing;
      if (!car.modelPart) missing = car.modelFile;
      if (!car.dictionaryPart) missing += (missing.empty() ? "" : " and ") + car.dictionaryFile;
      if (!missing.empty()) {
        pairing.problems.push_back(std::string(BaseName(listName)) + " line " + std::to_string(listed.line) +
                                   ": model " + std::to_string(listed.number) + " (" + listed.model + "): " + missing +
                                   (car.modelPart || car.dictionaryPart ? " is" : " are") +
                                   (pairing.fromArchive ? " not in the archive" : " not among the files given"));
      }
      pairing.cars.push_back(std::move(car));
    }
    // A loose file is given to stand in for a car's; one that no car names
    // would otherwise be left out without a word.
    std::vector<std::string> named;  // lowered
    for (const PairedCar& car : pairing.cars) {
      named.push_back(Lower(car.modelFile));
      named.push_back(Lower(car.dictionaryFile));
    }
    std::sort(named.begin(), named.end());
    std::string unused;
    for (const Stored& file : files) {
      // Archive entries are passed over, since an archive may hold much that is no vehicle. Names
      // of missing parts count as named too, but a loose file of such a name would have been
      // found.
      if (file.archived || std::binary_search(named.begin(), named.end(), Lower(file.name))) continue;
      unused += (unused.empty() ? "" : ", ") + file.where;
    }
    if (!unused.empty()) {
      pairing.problems.push_back(unused + ": not used by any vehicle of " + std::string(BaseName(listName)));
    }
    return pairing;
  }
  std::vector<std::string> seen;  // models already paired, lowered
  for (const Stored& file : files) {
    if (archive::KindOf(file.name) != archive::Kind::model) continue;
    const std::string key = Lower(file.name);
    // `seen` stays sorted because each new key goes in at the position the search found, so a
    // model given twice makes one car.
    const auto at = std::lower_bound(seen.begin(), seen.end(), key);
    if (at != seen.end() && *at == key) continue;
    seen.insert(at, key);
    // The stem serves for both names, and the lookup ignores case: "CAR.DFF" gives "CAR.dff" and
    // "CAR.txd", which match files spelled in any case.
    const std::string stem(Stem(file.name));
    pairing.cars.push_back(pair(std::nullopt, stem, stem));
  }
  return pairing;
}

}  // namespace pack
