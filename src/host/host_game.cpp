/*
 * Identifies the host build, relocates its fixed addresses and looks up texture dictionaries by
 * pool index.
 */
#include "host/host_game.hpp"

#include <cstring>

#include "host/os.hpp"
#include "host/protect_scope.hpp"

namespace host {

namespace {

constexpr std::uint32_t kWord1001 = 0x53EC8B55;
constexpr std::uint32_t kWord1002 = 0x16197BE9;

int ReadVersionCode() {
  void* word = reinterpret_cast<void*>(RelocateHostAddress(address::kVersionWord));
  std::uint32_t value = 0;
  {
    ProtectScope scope(word, sizeof value);
    // Refused access gives 0, the same answer as an unknown build.
    if (!scope.Granted()) return 0;
    std::memcpy(&value, word, sizeof value);
  }
  if (value == kWord1001) return 1001;
  if (value == kWord1002) return 1002;
  return 0;
}

}  // namespace

std::uintptr_t RelocateHostAddress(std::uintptr_t hostAddress) {
  static const std::uintptr_t base = os::MainModuleBase();
  // With the module at 0x10000000, 0x401000 becomes 0x10001000.
  return hostAddress - address::kImageBase + base;
}

int HostVersionCode() {
  static const int code = ReadVersionCode();
  return code;
}

HostTextureDictionary* TextureDictionaryAt(std::int32_t index) {
  void* pool = HostTextureDictionaryPool();
  // Negative indices must go here: the cast to unsigned below would turn -1 into a huge offset.
  if (pool == nullptr || index < 0) return nullptr;
  const auto slotCount = ReadField<std::int32_t>(pool, layout::kPoolSlotCount);
  if (index >= slotCount) return nullptr;
  auto* entries = ReadField<unsigned char*>(pool, layout::kPoolFirst);
  if (entries == nullptr) return nullptr;
  // Entries are 12 bytes apart and begin with the dictionary pointer, so index 3 reads at byte 36;
  // the result may itself be null.
  return ReadField<HostTextureDictionary*>(entries + static_cast<std::uint32_t>(index) * layout::kTextureDictionaryEntrySize, 0);
}

}  // namespace host
