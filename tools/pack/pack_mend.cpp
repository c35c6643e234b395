/*
 * Keeps the plan of a pack's mended files in two maps that must agree: files_ holds the bytes for
 * each place, cars_ the places each mended car relies on. Take adds a car's files or refuses its
 * mend, and replaces what the same car gave before. The writers then read the plan through
 * Archives, Replacements, Rewrite and Loose. When a file cannot be written, Unwritten takes its
 * cars out again, along with files no remaining car relies on.
 */
#include "pack/pack_mend.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace pack {

CarMend PackMend::Mend(std::size_t index, const PairedCar& car, std::string_view model, std::string_view dictionary,
                       std::optional<std::string_view> settings) {
  return Take(index, car, MendPackCar(car, model, dictionary, settings));
}

CarMend PackMend::Take(std::size_t index, const PairedCar& car, CarMend mend) {
  // A car mended again (the pack mended once more, with the model maker's
  // picks) replaces its own earlier mend; a file another car's mend holds too stays.
  if (const auto earlier = cars_.find(index); earlier != cars_.end()) {
    const Mended before = std::move(earlier->second);
    cars_.erase(earlier);
    for (const Destination& place : before.places) {
      const auto same = [&](const Destination& other) { return !(other < place) && !(place < other); };
      // The car has left cars_ by now, so this looks at other cars alone; with its own entry still
      // there, each of its places would count as held and its old bytes would stay.
      const bool held = std::any_of(cars_.begin(), cars_.end(), [&](const auto& other) {
        return std::any_of(other.second.places.begin(), other.second.places.end(), same);
      });
      if (!held) files_.erase(place);
    }
  }
  // Checked after the earlier mend is dropped, so a car that now mends nothing leaves none of its
  // old files in the plan.
  if (!mend.mended) return mend;
  // Files are gathered here first and entered once both have passed: a dictionary refused after
  // its model was accepted must not leave the model in files_.
  std::vector<MendedFile> placed;
  for (const auto& [part, bytes, name] : {std::tuple(&car.modelPart, &mend.model, &car.modelFile),
                                          std::tuple(&car.dictionaryPart, &mend.dictionary, &car.dictionaryFile)}) {
    if (!*bytes) continue;
    if (!*part) {
      // A mend reads both parts: a file mended without one has nowhere to go.
      Refuse(mend, *name + " is not among the files given");
      return mend;
    }
    const Destination place{(*part)->file, (*part)->entry};
    const auto at = files_.find(place);
    // Two cars may share a place if their bytes are identical. The car that comes second with
    // different bytes is the one refused.
    if (at != files_.end() && at->second.bytes != **bytes) {
      Refuse(mend, *name + " is mended otherwise for " + at->second.car + ", which uses it too");
      return mend;
    }
    placed.push_back({place, *name, **bytes, car.model});
  }
  Mended& kept = cars_[index];
  kept.words = mend;
  kept.words.model.reset();
  kept.words.dictionary.reset();
  for (MendedFile& file : placed) {
    kept.places.push_back(file.place);
    const Destination place = file.place;
    // For a place already taken this changes nothing, so the file keeps the name of the car that
    // gave it first, which the refusal above quotes.
    files_.try_emplace(place, std::move(file));
  }
  return mend;
}

std::vector<std::size_t> PackMend::Archives() const {
  std::vector<std::size_t> archives;
  for (const auto& [place, file] : files_) {
    // The map sorts by file first, so an archive's entries are adjacent and comparing with the
    // last index is enough to list it once.
    if (place.entry && (archives.empty() || archives.back() != place.file)) archives.push_back(place.file);
  }
  return archives;
}

std::vector<archive::Replacement> PackMend::Replacements(std::size_t file) const {
  std::vector<archive::Replacement> replacements;
  // An empty entry sorts before entry 0, so starting at {file, 0} passes over a loose file and
  // makes the dereference below valid.
  for (auto at = files_.lower_bound(Destination{file, std::size_t{0}}); at != files_.end() && at->first.file == file;
       ++at) {
    replacements.push_back({*at->first.entry, at->second.bytes});
  }
  return replacements;
}

std::variant<std::vector<archive::Segment>, std::string> PackMend::Rewrite(std::size_t file, std::string_view head,
                                                                           std::uint64_t size) const {
  return archive::RewriteVersion2(head, size, Replacements(file));
}

// The pointers lead into files_ and hold until Take or Unwritten erases the file they point to.
std::vector<const MendedFile*> PackMend::Loose() const {
  std::vector<const MendedFile*> loose;
  for (const auto& [place, file] : files_) {
    if (!place.entry) loose.push_back(&file);
  }
  return loose;
}

std::vector<std::pair<std::size_t, std::string>> PackMend::Unwritten(std::size_t file, const std::string& why) {
  std::vector<std::pair<std::size_t, std::string>> undone;
  for (auto& [car, mended] : cars_) {
    const bool there = std::any_of(mended.places.begin(), mended.places.end(),
                                   [&](const Destination& place) { return place.file == file; });
    if (!there) continue;
    Refuse(mended.words, why);
    undone.emplace_back(car, mended.words.Status());
  }
  // What the cars still mended gave stays; the rest goes.
  std::vector<Destination> kept;
  for (auto at = cars_.begin(); at != cars_.end();) {
    const bool undoneCar = std::any_of(undone.begin(), undone.end(), [&](const auto& u) { return u.first == at->first; });
    if (undoneCar) {
      at = cars_.erase(at);
    } else {
      kept.insert(kept.end(), at->second.places.begin(), at->second.places.end());
      ++at;
    }
  }
  for (auto at = files_.begin(); at != files_.end();) {
    // A car's other files go with it: if car 3 has its model in archive 0 and its dictionary in
    // loose file 2, failing archive 0 drops both, unless another mended car also holds the
    // dictionary.
    const bool keep = at->first.file != file && std::any_of(kept.begin(), kept.end(), [&](const Destination& place) {
                        return !(place < at->first) && !(at->first < place);
                      });
    at = keep ? std::next(at) : files_.erase(at);
  }
  return undone;
}

}  // namespace pack
