/*
 * Redirects one call or jump in the host's code to a stub and can undo it later. Install saves the
 * site's bytes, decodes where they led and makes a thunk, and only then writes to the site, so
 * each failure returns with the host unchanged. Restore either puts the old bytes back and
 * releases the thunk, or leaves the site alone and turns the thunk to the former target.
 */
#include "host/site_patch.hpp"

#include <cstring>
#include <optional>
#include <utility>

#include "host/os.hpp"
#include "host/protect_scope.hpp"

namespace host {

namespace {

constexpr std::uint8_t kNop = 0x90;

void* At(std::uintptr_t address) { return reinterpret_cast<void*>(address); }

// Making the word writable first also tests that its memory is there, so a bad pointer gives an
// empty optional instead of a fault on the read.
std::optional<std::uint32_t> ReadHostWord(std::uintptr_t address) {
  std::uint32_t value = 0;
  ProtectScope scope(At(address), sizeof value);
  if (!scope.Granted()) return std::nullopt;
  std::memcpy(&value, At(address), sizeof value);
  return value;
}

}  // namespace

std::variant<SitePatch, PatchError> SitePatch::Install(std::uintptr_t site, SiteKind kind, const void* stub) {
  std::array<std::uint8_t, 6> saved{};
  ProtectScope scope(At(site), saved.size());
  if (!scope.Granted()) return PatchError{PatchFault::Unprotectable, site, saved};
  std::memcpy(saved.data(), At(site), saved.size());

  const auto decoded = DecodeSite(saved.data(), site, kind, ReadHostWord);
  if (const auto* fault = std::get_if<PatchFault>(&decoded)) return PatchError{*fault, site, saved};
  const DecodedSite& found = std::get<DecodedSite>(decoded);

  const Thunk thunk = MakeThunk(reinterpret_cast<std::uintptr_t>(stub));
  if (thunk.code == 0) return PatchError{PatchFault::NoThunk, site, saved};

  std::array<std::uint8_t, 6> patch = saved;
  patch[0] = kind == SiteKind::Call ? 0xE8 : 0xE9;
  // Counted from the end of the five bytes: site 0x401000 and thunk 0x500010 give 0x500010 -
  // 0x401005 = 0xFF00B.
  const auto rel = static_cast<std::uint32_t>(thunk.code - (site + 5));
  std::memcpy(&patch[1], &rel, sizeof rel);
  // The six-byte forms get a no-op after our five bytes so that execution
  // resumes on an instruction boundary.
  if (found.length == 6) patch[5] = kNop;
  std::memcpy(At(site), patch.data(), found.length);
  os::FlushCode(At(site), found.length);
  return SitePatch(site, found.length, saved, patch, thunk, found.formerTarget);
}

SitePatch::SitePatch(SitePatch&& other) noexcept
    : site_(std::exchange(other.site_, 0)),
      length_(other.length_),
      saved_(other.saved_),
      written_(other.written_),
      thunk_(std::exchange(other.thunk_, Thunk{})),
      formerTarget_(other.formerTarget_) {}

SitePatch& SitePatch::operator=(SitePatch&& other) noexcept {
  if (this != &other) {
    // Undo our own patch before its fields are overwritten; afterwards nothing could.
    Restore();
    site_ = std::exchange(other.site_, 0);
    length_ = other.length_;
    saved_ = other.saved_;
    written_ = other.written_;
    thunk_ = std::exchange(other.thunk_, Thunk{});
    formerTarget_ = other.formerTarget_;
  }
  return *this;
}

void SitePatch::Restore() noexcept {
  if (site_ == 0) return;
  const std::uintptr_t site = std::exchange(site_, 0);
  bool ours = false;
  {
    ProtectScope scope(At(site), length_);
    // A refused protection change takes the same path as foreign bytes.
    if (scope.Granted() && std::memcmp(At(site), written_.data(), length_) == 0) {
      std::memcpy(At(site), saved_.data(), length_);
      ours = true;
    }
  }
  if (ours) {
    os::FlushCode(At(site), length_);
    // Only now that the site no longer leads to the thunk may its memory go.
    ReleaseThunk(std::exchange(thunk_, Thunk{}));
    return;
  }
  // Someone else's bytes: whatever now leads to our thunk must reach the host's step instead.
  LeaveThunkTo(std::exchange(thunk_, Thunk{}), formerTarget_);
}

}  // namespace host
