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

std::int32_t VehicleSlot(const CVehicle* vehicle, std::uint32_t slotCount) {
  void* pool = host::HostVehiclePool();
  if (pool == nullptr) return -1;
  const auto first = host::ReadField<std::uintptr_t>(pool, host::layout::kPoolFirst);
  const auto offset = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(vehicle) - first);
  // Only the start of an element counts; anything else is not a pool vehicle.
  if (offset < 0 || offset % static_cast<std::int32_t>(host::layout::kVehicleSize) != 0) return -1;
  const std::int32_t index = offset / static_cast<std::int32_t>(host::layout::kVehicleSize);
  return static_cast<std::uint32_t>(index) < slotCount ? index : -1;
}

}  // namespace plugin
