#include "host/events.hpp"

#include "host/event_stubs.hpp"
#include "host/host_game.hpp"

namespace host {

namespace {

template <typename F>
const void* Code(F* function) {
  return reinterpret_cast<const void*>(function);
}

}  // namespace

// Function-local statics: created once, safely against concurrent first use,
// and destroyed in reverse order of creation when the module unloads.

Event<>& OnPoolsReady() {
  static Event<> event{{site::kPoolsReady, SiteKind::Call, Code(&PoolsReadyStub<&OnPoolsReady>)}};
  return event;
}

Event<CVehicle*>& OnVehicleCreated() {
  static Event<CVehicle*> event{
      {site::kVehicleCreated, SiteKind::Call, Code(&VehicleStub<&OnVehicleCreated, 0>)}};
  return event;
}

Event<CVehicle*>& OnVehicleDestroyed() {
  static Event<CVehicle*> event{
      {site::kVehicleDestroyed, SiteKind::Call, Code(&VehicleStub<&OnVehicleDestroyed, 0>)}};
  return event;
}

Event<CVehicle*, int>& OnVehicleModelSet() {
  static Event<CVehicle*, int> event{{site::kVehicleModelSet, SiteKind::Call, Code(&ModelSetStub<&OnVehicleModelSet>)}};
  return event;
}

Event<CVehicle*>& OnVehicleRender() {
  static Event<CVehicle*> event{
      {site::kVehicleRenderCall, SiteKind::Call, Code(&VehicleStub<&OnVehicleRender, 0>)},
      {site::kVehicleRenderJump, SiteKind::Jump, Code(&VehicleStub<&OnVehicleRender, 1>)}};
  return event;
}

}  // namespace host
