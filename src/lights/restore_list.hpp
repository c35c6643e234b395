#pragma once
// Every host word the lights changed for the vehicle drawn last, with the
// value it held, so that all of it can be put back before anything else is drawn.
// At unload the list is freed without writing back: the host may have freed
// those materials by then.

#include <cstdint>
#include <vector>

namespace lights {

class RestoreList {
 public:
  struct Entry {
    std::uint32_t* address;
    std::uint32_t saved;
  };

  // Saves the word's current bits; call before changing it, and change it only
  // when this returns true (false: no memory for the entry).
  // Inlined into the material callback: it runs for every switched material.
  [[gnu::always_inline]] bool Save(std::uint32_t* address) noexcept {
    try {
      entries_.push_back(Entry{address, *address});
      return true;
    } catch (...) {
      return false;
    }
  }

  // Writes every saved word back, first saved first written, and empties the
  // list. The storage is kept, so steady rendering allocates nothing.
  void Undo() noexcept {
    for (const Entry& entry : entries_) *entry.address = entry.saved;
    entries_.clear();
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace lights
