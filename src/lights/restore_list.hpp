#pragma once
// Every host word the lights changed for the vehicle drawn last, with the
// value it held, so that all of it can be put back before anything else is drawn.
// At unload the list is freed without writing back: the host may have freed
// those materials by then.

#include <cstddef>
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
  // when this returns true (false: no memory for the entry). Inlined into the
  // material callback, where it runs for every switched material: the common
  // case is one store of the entry and a count.
  [[gnu::always_inline]] bool Save(std::uint32_t* address) noexcept {
    if (next_ == limit_ && !Grow()) return false;
    *next_++ = Entry{address, *address};
    return true;
  }

  // Writes every saved word back, first saved first written, and empties the
  // list. The storage is kept, so steady rendering allocates nothing.
  void Undo() noexcept {
    Entry* const first = entries_.data();
    if (next_ == first) return;
    for (const Entry* entry = first; entry != next_; ++entry) *entry->address = entry->saved;
    next_ = first;
  }

 private:
  // Room for more entries; false when there is no memory for it.
  [[gnu::noinline, gnu::cold]] bool Grow() noexcept {
    const std::size_t used = static_cast<std::size_t>(next_ - entries_.data());
    try {
      entries_.resize(entries_.empty() ? 16 : 2 * entries_.size());
    } catch (...) {
      return false;
    }
    next_ = entries_.data() + used;
    limit_ = entries_.data() + entries_.size();
    return true;
  }

  std::vector<Entry> entries_;  // its storage; the entries before next_ are in use
  Entry* next_ = nullptr;
  Entry* limit_ = nullptr;
};

}  // namespace lights
