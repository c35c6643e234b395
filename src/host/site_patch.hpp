#pragma once
// One redirected host call or jump. The object owns the bytes it replaced and
// writes them back when it is destroyed, but only while the site still holds
// the bytes it wrote; a failed install leaves the host as it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "host/thunk.hpp"

namespace host {

enum class SiteKind : std::uint8_t { Call, Jump };

enum class PatchFault : std::uint8_t {
  Unprotectable,      // the system would not make the site writable
  UnknownInstruction, // not a call/jump form we can follow
  UnreadablePointer,  // an indirect form whose pointer cannot be read, or holds no target
  NoThunk,            // no room for the small jump that leads to the stub
};

// Why a site was left as the host has it, where it is and what it held.
struct PatchError {
  PatchFault fault;
  std::uintptr_t site;
  std::array<std::uint8_t, 6> found;
};

// The instruction at a site, as far as we can follow it.
struct DecodedSite {
  std::uintptr_t formerTarget;
  std::size_t length;  // 5 for rel32 forms, 6 for the indirect forms
};

// Decodes `bytes` (at least 6 of them, lying at `site`) as the kind of site
// expected: a call site holds E8 rel32 or FF 15 [ptr], a jump site E9 rel32 or
// FF 25 [ptr]. The pointer of an indirect form is read through `readWord`,
// which returns an empty optional when it cannot read it.
template <typename ReadWord>
std::variant<DecodedSite, PatchFault> DecodeSite(const std::uint8_t* bytes, std::uintptr_t site, SiteKind kind,
                                                 ReadWord readWord);

class SitePatch {
 public:
  static std::variant<SitePatch, PatchError> Install(std::uintptr_t site, SiteKind kind, const void* stub);

  SitePatch() = default;
  SitePatch(SitePatch&& other) noexcept;
  SitePatch& operator=(SitePatch&& other) noexcept;
  SitePatch(const SitePatch&) = delete;
  SitePatch& operator=(const SitePatch&) = delete;
  ~SitePatch() { Restore(); }

  std::uintptr_t FormerTarget() const { return formerTarget_; }

  // Writes the saved bytes back if the site still holds ours. Otherwise the
  // site is left to the module that redirected it, and the jump it reaches us
  // through is turned to the former target, so that its chain still ends at
  // the host's step after this module is gone.
  void Restore() noexcept;

 private:
  SitePatch(std::uintptr_t site, std::size_t length, const std::array<std::uint8_t, 6>& saved,
            const std::array<std::uint8_t, 6>& written, Thunk thunk, std::uintptr_t formerTarget)
      : site_(site), length_(length), saved_(saved), written_(written), thunk_(thunk), formerTarget_(formerTarget) {}

  std::uintptr_t site_ = 0;  // 0: nothing to put back
  std::size_t length_ = 0;
  std::array<std::uint8_t, 6> saved_{};
  std::array<std::uint8_t, 6> written_{};
  Thunk thunk_{};
  std::uintptr_t formerTarget_ = 0;
};

template <typename ReadWord>
std::variant<DecodedSite, PatchFault> DecodeSite(const std::uint8_t* bytes, std::uintptr_t site, SiteKind kind,
                                                 ReadWord readWord) {
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  };
  const std::uint8_t rel32 = kind == SiteKind::Call ? 0xE8 : 0xE9;
  const std::uint8_t indirect = kind == SiteKind::Call ? 0x15 : 0x25;
  if (bytes[0] == rel32) {
    return DecodedSite{static_cast<std::uintptr_t>(static_cast<std::uint32_t>(site + 5 + word(1))), 5};
  }
  if (bytes[0] == 0xFF && bytes[1] == indirect) {
    const auto target = readWord(static_cast<std::uintptr_t>(word(2)));
    // Calling through a pointer we could not read, or to address 0, would end the game.
    if (!target || *target == 0) return PatchFault::UnreadablePointer;
    return DecodedSite{static_cast<std::uintptr_t>(*target), 6};
  }
  return PatchFault::UnknownInstruction;
}

}  // namespace host
