#include "host/events.hpp"

#include "host/event_stubs.hpp"
#include "host/host_game.hpp"

namespace host {

// Function-local statics: created once, safely against concurrent first use,
// and destroyed in reverse order of creation when the module unloads.

Event<>& OnPoolsReady() {
  static Event<> event{{site::kPoolsReady, SiteKind::Call, CodeAddress(&PoolsReadyStub<&OnPoolsReady>)}};
  return event;
}

Event<CVehicle*>& OnVehicleCreated() {
  static Event<CVehicle*> event{
      {site::kVehicleCreated, SiteKind::Call, CodeAddress(&VehicleStub<&OnVehicleCreated, 0>)}};
  return event;
}

Event<CVehicle*>& OnVehicleDestroyed() {
  static Event<CVehicle*> event{
      {site::kVehicleDestroyed, SiteKind::Call, CodeAddress(&VehicleStub<&OnVehicleDestroyed, 0>)}};
  return event;
}

Event<CVehicle*, int>& OnVehicleModelSet() {
  static Event<CVehicle*, int> event{{site::kVehicleModelSet, SiteKind::Call, CodeAddress(&ModelSetStub<&OnVehicleModelSet>)}};
  return event;
}

Event<CVehicle*>& OnVehicleRender() {
  static Event<CVehicle*> event{
      {site::kVehicleRenderCall, SiteKind::Call, CodeAddress(&VehicleStub<&OnVehicleRender, 0>)},
      {site::kVehicleRenderJump, SiteKind::Jump, CodeAddress(&VehicleStub<&OnVehicleRender, 1>)}};
  return event;
}

}  // namespace host
