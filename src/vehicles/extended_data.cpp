#include "vehicles/extended_data.hpp"

#include "host/events.hpp"

namespace plugin {

ExtenderList& Extenders() {
  static ExtenderList list;
  return list;
}

void RegisterExtender(ExtenderInterface<CVehicle>* extender) noexcept {
  try {
    ExtenderList& list = Extenders();
    list.extenders.push_back(extender);
    if (list.subscribed) return;
    host::OnPoolsReady().After(&AllocateAllSlots);
    host::OnVehicleCreated().Before(&CreateAllBlocks);
    host::OnVehicleDestroyed().After(&DeleteAllBlocks);
    list.subscribed = true;
  } catch (...) {
    host::StandDown();
  }
}

void UnregisterExtender(ExtenderInterface<CVehicle>* extender) noexcept {
  auto& extenders = Extenders().extenders;
  for (auto it = extenders.begin(); it != extenders.end(); ++it) {
    if (*it == extender) {
      extenders.erase(it);
      return;
    }
  }
}

void AllocateAllSlots() {
  for (auto* extender : Extenders().extenders) extender->AllocateSlots();
}

void CreateAllBlocks(CVehicle* vehicle) {
  for (auto* extender : Extenders().extenders) extender->CreateBlock(vehicle);
}

void DeleteAllBlocks(CVehicle* vehicle) {
  for (auto* extender : Extenders().extenders) extender->DeleteBlock(vehicle);
}

namespace {

// Pool elements lie kVehicleSize bytes apart. Multiplying by the inverse of
// the size's odd factor (modulo 2^32) and rotating its power of two away turns
// every multiple of the size into its exact quotient and every other offset,
// a negative one included, into a number above 2^32 / kVehicleSize: one
// multiply, one rotate and one comparison tell whether an address starts an
// element and which one. No pool reaches that many slots, since their storage
// alone would pass 4 GB.
constexpr std::uint32_t kOddFactor = host::layout::kVehicleSize >> __builtin_ctz(host::layout::kVehicleSize);
constexpr int kTwoPower = __builtin_ctz(host::layout::kVehicleSize);

constexpr std::uint32_t InverseModulo2To32(std::uint32_t odd) {
  std::uint32_t inverse = odd;  // right to 3 bits; each step doubles them
  for (int step = 0; step < 4; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}
constexpr std::uint32_t kInverse = InverseModulo2To32(kOddFactor);
static_assert(kOddFactor * kInverse == 1, "the inverse of the size's odd factor");

constexpr std::uint32_t ElementOf(std::uint32_t offset) {
  const std::uint32_t scaled = offset * kInverse;
  return kTwoPower == 0 ? scaled : (scaled >> kTwoPower) | (scaled << (32 - kTwoPower));
}
static_assert(ElementOf(0) == 0 && ElementOf(7 * host::layout::kVehicleSize) == 7, "multiples give their quotient");
static_assert(ElementOf(1) > 0xFFFFFFFFu / host::layout::kVehicleSize, "other offsets lie above every quotient");

}  // namespace

bool VehicleSlot(const CVehicle* vehicle, std::uint32_t slotCount, std::uint32_t& index) {
  void* pool = host::HostVehiclePool();
  if (pool == nullptr) return false;
  const auto first = host::ReadField<std::uintptr_t>(pool, host::layout::kPoolFirst);
  // Only the start of an element counts; anything else is not a pool vehicle.
  index = ElementOf(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(vehicle) - first));
  return index < slotCount;
}

}  // namespace plugin
