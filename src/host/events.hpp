#pragma once
// The five host events the plugin lives in. Each is created at its first use,
// and its sites are patched at its first subscription: an event that is only
// looked up leaves the host as it is. It is taken down when the plugin unloads.

#include "host/event.hpp"

struct CVehicle;

namespace host {

Event<>& OnPoolsReady();
Event<CVehicle*>& OnVehicleCreated();
Event<CVehicle*>& OnVehicleDestroyed();
Event<CVehicle*, int>& OnVehicleModelSet();
Event<CVehicle*>& OnVehicleRender();

// Host sites of the events, as the host build lays them out.
namespace site {
constexpr std::uintptr_t kPoolsReady = 0x5BF85B;
constexpr std::uintptr_t kVehicleCreated = 0x6D5F2F;
constexpr std::uintptr_t kVehicleDestroyed = 0x6E2D35;
constexpr std::uintptr_t kVehicleModelSet = 0x6D6A49;
constexpr std::uintptr_t kVehicleRenderCall = 0x6C4523;
constexpr std::uintptr_t kVehicleRenderJump = 0x6D0E89;
}  // namespace site

}  // namespace host
