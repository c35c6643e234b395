#include "host/thunk.hpp"

#include <cstddef>
#include <cstring>

#include "host/os.hpp"
#include "host/protect_scope.hpp"

namespace host {

namespace {

// Each slot: FF 25 <address of cell>, two int3 bytes, the cell, padding.
constexpr std::size_t kSlotSize = 16;
constexpr std::size_t kCellOffset = 8;
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kSlots = kPageSize / kSlotSize;

// Plain data, so that it needs no construction and no destruction.
struct ThunkPage {
  unsigned char* base;
  std::size_t used;  // slots handed out, in order; released slots are not reused
  std::size_t live;  // slots not yet released; a slot left behind never is, so its page stays
};
ThunkPage page{nullptr, 0, 0};

void* At(std::uintptr_t address) { return reinterpret_cast<void*>(address); }

void WriteCell(std::uintptr_t code, std::uintptr_t target) {
  const auto word = static_cast<std::uint32_t>(target);
  ProtectScope scope(At(code + kCellOffset), sizeof word);
  if (scope.Granted()) std::memcpy(At(code + kCellOffset), &word, sizeof word);
}

}  // namespace

Thunk MakeThunk(std::uintptr_t target) noexcept {
  if (page.base == nullptr) {
    page.base = static_cast<unsigned char*>(os::AllocateCodePage(kPageSize));
    if (page.base == nullptr) return {};
    page.used = page.live = 0;
  }
  if (page.used == kSlots) return {};
  const auto code = reinterpret_cast<std::uintptr_t>(page.base + page.used * kSlotSize);
  unsigned char slot[kSlotSize] = {0xFF, 0x25, 0, 0, 0, 0, 0xCC, 0xCC};
  const auto cell = static_cast<std::uint32_t>(code + kCellOffset);
  const auto word = static_cast<std::uint32_t>(target);
  std::memcpy(&slot[2], &cell, sizeof cell);
  std::memcpy(&slot[kCellOffset], &word, sizeof word);
  {
    ProtectScope scope(At(code), kSlotSize);
    if (!scope.Granted()) return {};
    std::memcpy(At(code), slot, kSlotSize);
  }
  os::FlushCode(At(code), kSlotSize);
  ++page.used;
  ++page.live;
  return Thunk{code};
}

void ReleaseThunk(Thunk thunk) noexcept {
  if (thunk.code == 0 || page.live == 0) return;
  if (--page.live == 0) {
    os::FreeCodePage(page.base, kPageSize);
    page.base = nullptr;
    page.used = 0;
  }
}

void LeaveThunkTo(Thunk thunk, std::uintptr_t target) noexcept {
  if (thunk.code == 0) return;
  WriteCell(thunk.code, target);
}

}  // namespace host
