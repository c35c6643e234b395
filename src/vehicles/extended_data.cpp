/*
 * Keeps the list of per-vehicle stores and passes each host event on to all of them. Blocks are
 * made before the host's creation step and deleted after its destruction step, so that handlers
 * running between the two can still look them up.
 */
#include "vehicles/extended_data.hpp"

#include "host/events.hpp"

namespace plugin {

ExtenderList& Extenders() {
  // Made at first use, so a store built during static initialization finds it ready.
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
    // Set only once all three subscriptions have succeeded; UnregisterExtender relies on it.
    list.subscribed = true;
  } catch (...) {
    host::StandDown();
  }
}

void UnregisterExtender(ExtenderInterface<CVehicle>* extender) noexcept {
  ExtenderList& list = Extenders();
  auto& extenders = list.extenders;
  for (auto it = extenders.begin(); it != extenders.end(); ++it) {
    if (*it == extender) {
      extenders.erase(it);
      // The erase invalidates the iterator, so the loop must end here.
      break;
    }
  }
  // The last store takes the shared handlers off with it: nothing of the
  // plugin stays on an event whose sites outlive the stores.
  if (!extenders.empty() || !list.subscribed) return;
  host::OnPoolsReady().Unsubscribe(&AllocateAllSlots);
  host::OnVehicleCreated().Unsubscribe(&CreateAllBlocks);
  host::OnVehicleDestroyed().Unsubscribe(&DeleteAllBlocks);
  list.subscribed = false;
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

}  // namespace plugin
