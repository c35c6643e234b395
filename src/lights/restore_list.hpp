#pragma once
// Every host word the lights changed for the vehicle drawn last, with the
// value it held, so that all of it can be put back before anything else is drawn.

#include <cstdint>
#include <vector>

namespace lights {

class RestoreList {
 public:
  struct Entry {
    std::uint32_t* address;
    std::uint32_t saved;
  };

  // Saves the word's current bits; call before changing it.
  void Save(std::uint32_t* address) { entries_.push_back(Entry{address, *address}); }

  // Writes every saved word back, first saved first written, and empties the
  // list. The storage is kept, so steady rendering allocates nothing.
  void Undo() {
    for (const Entry& entry : entries_) *entry.address = entry.saved;
    entries_.clear();
  }

  // Forgets everything without writing back (the host may be gone).
  void Discard() { entries_.clear(); }

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

extern RestoreList restoreList;

}  // namespace lights
