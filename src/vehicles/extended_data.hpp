#pragma once
// Per-vehicle data kept beside the host's vehicle pool: one block per vehicle
// slot, found from the vehicle's position in the pool with no search.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_port.hpp"

namespace plugin {

template <typename Entity>
class ExtenderInterface {
 public:
  virtual void AllocateSlots() = 0;
  virtual void CreateBlock(Entity* entity) = 0;
  virtual void DeleteBlock(Entity* entity) = 0;

 protected:
  ExtenderInterface() = default;
  ~ExtenderInterface() = default;  // stores are never deleted through the interface
};

// Every per-vehicle store of the process; they share one set of subscriptions.
struct ExtenderList {
  std::vector<ExtenderInterface<CVehicle>*> extenders;
  bool subscribed = false;
};

ExtenderList& Extenders();

// Adds a store and, for the first one, subscribes the shared handlers. Stores
// are made while the module loads, where nothing may escape: when this fails
// (out of memory), the plugin stands down and leaves the host as it was.
void RegisterExtender(ExtenderInterface<CVehicle>* extender) noexcept;
// Takes a store out of the list, so that the shared handlers never reach it once it is gone.
void UnregisterExtender(ExtenderInterface<CVehicle>* extender) noexcept;

// The shared handlers: each calls one operation on every store, in
// registration order.
void AllocateAllSlots();
void CreateAllBlocks(CVehicle* vehicle);
void DeleteAllBlocks(CVehicle* vehicle);

template <typename Block>
class VehicleExtendedData : public ExtenderInterface<CVehicle> {
 public:
  VehicleExtendedData() { RegisterExtender(this); }
  ~VehicleExtendedData() {
    UnregisterExtender(this);
    FreeAll();
  }
  VehicleExtendedData(const VehicleExtendedData&) = delete;
  VehicleExtendedData& operator=(const VehicleExtendedData&) = delete;

  void AllocateSlots() override {
    FreeAll();
    const std::uint32_t count = host::port::VehicleSlotCount();
    // Sized only once the array exists: a failed allocation leaves a store with no slots.
    slots = new Block*[count]();
    slotCount = count;
  }

  void CreateBlock(CVehicle* vehicle) override {
    Block** slot = SlotOf(vehicle);
    if (slot == nullptr) return;
    delete *slot;  // a block left in the slot belongs to no living vehicle
    // Emptied first: when the allocation fails the vehicle has no block, never a freed one.
    *slot = nullptr;
    *slot = new Block();
  }

  void DeleteBlock(CVehicle* vehicle) override {
    Block** slot = SlotOf(vehicle);
    if (slot == nullptr) return;
    delete *slot;
    *slot = nullptr;
  }

  // Calls `visit(vehicle, block)` for every vehicle that has a block.
  template <typename Visit>
  void ForEachBlock(Visit&& visit) const {
    for (std::uint32_t i = 0; i < slotCount; ++i) {
      if (slots[i] == nullptr) continue;
      if (CVehicle* vehicle = host::port::VehicleInSlot(i)) visit(vehicle, *slots[i]);
    }
  }

  // The vehicle's block, or null when it has none.
  Block* Lookup(const CVehicle* vehicle) const {
    Block** slot = SlotOf(vehicle);
    return slot != nullptr ? *slot : nullptr;
  }

 private:
  Block** SlotOf(const CVehicle* vehicle) const {
    if (slots == nullptr) return nullptr;
    std::uint32_t index = 0;
    return host::port::VehicleSlot(vehicle, slotCount, index) ? &slots[index] : nullptr;
  }

  void FreeAll() {
    if (slots == nullptr) return;
    for (std::uint32_t i = 0; i < slotCount; ++i) delete slots[i];
    delete[] slots;
    slots = nullptr;
    slotCount = 0;
  }

  Block** slots = nullptr;
  std::uint32_t slotCount = 0;
};

}  // namespace plugin
