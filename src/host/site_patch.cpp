#include "host/site_patch.hpp"

#include <cstring>
#include <utility>

#include "host/protect_scope.hpp"

namespace host {

namespace {

constexpr std::uint8_t kNop = 0x90;

void* At(std::uintptr_t address) { return reinterpret_cast<void*>(address); }

std::uint32_t ReadHostWord(std::uintptr_t address) {
  std::uint32_t value = 0;
  ProtectScope scope(At(address), sizeof value);
  if (scope.Granted()) std::memcpy(&value, At(address), sizeof value);
  return value;
}

}  // namespace

std::variant<SitePatch, PatchError> SitePatch::Install(std::uintptr_t site, SiteKind kind, const void* stub) {
  std::array<std::uint8_t, 6> saved{};
  ProtectScope scope(At(site), saved.size());
  if (!scope.Granted()) return PatchError::Unprotectable;
  std::memcpy(saved.data(), At(site), saved.size());

  const auto decoded = DecodeSite(saved.data(), site, kind, ReadHostWord);
  if (!decoded) return PatchError::UnknownInstruction;

  std::array<std::uint8_t, 6> patch{};
  patch[0] = kind == SiteKind::Call ? 0xE8 : 0xE9;
  const auto rel = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(stub) - (site + 5));
  std::memcpy(&patch[1], &rel, sizeof rel);
  // The six-byte forms get a no-op after our five bytes so that execution
  // resumes on an instruction boundary.
  patch[5] = decoded->length == 6 ? kNop : saved[5];
  std::memcpy(At(site), patch.data(), decoded->length);
  return SitePatch(site, decoded->length, saved, decoded->formerTarget);
}

SitePatch::SitePatch(SitePatch&& other) noexcept
    : site_(std::exchange(other.site_, 0)),
      length_(other.length_),
      saved_(other.saved_),
      formerTarget_(other.formerTarget_) {}

SitePatch& SitePatch::operator=(SitePatch&& other) noexcept {
  if (this != &other) {
    Restore();
    site_ = std::exchange(other.site_, 0);
    length_ = other.length_;
    saved_ = other.saved_;
    formerTarget_ = other.formerTarget_;
  }
  return *this;
}

SitePatch::~SitePatch() { Restore(); }

void SitePatch::Restore() {
  if (site_ == 0) return;
  ProtectScope scope(At(site_), length_);
  if (scope.Granted()) std::memcpy(At(site_), saved_.data(), length_);
  site_ = 0;
}

}  // namespace host
