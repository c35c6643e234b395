/*
 * Builds each event on the first call of its accessor, from the descriptions its site types give.
 * The accessor is itself a template argument, so the stub and link belong to that event alone.
 */
#include "host/events.hpp"

#include "host/event_stubs.hpp"
#include "host/host_game.hpp"

namespace host {

// Function-local statics: created once, safely against concurrent first use,
// and destroyed in reverse order of creation when the module unloads.

Event<>& OnPoolsReady() {
  static Event<> event{{PoolsReadySite<&OnPoolsReady, site::kPoolsReady, SiteKind::Call>::Describe()}};
  return event;
}

Event<CVehicle*>& OnVehicleCreated() {
  static Event<CVehicle*> event{{VehicleSite<&OnVehicleCreated, site::kVehicleCreated, SiteKind::Call>::Describe()}};
  return event;
}

Event<CVehicle*>& OnVehicleDestroyed() {
  static Event<CVehicle*> event{
      {VehicleSite<&OnVehicleDestroyed, site::kVehicleDestroyed, SiteKind::Call>::Describe()}};
  return event;
}

Event<CVehicle*, int>& OnVehicleModelSet() {
  // The host passes the model index on the stack, so the stub must take it too: under __thiscall
  // the callee removes those 4 bytes.
  static Event<CVehicle*, int> event{
      {ModelSetSite<&OnVehicleModelSet, site::kVehicleModelSet, SiteKind::Call>::Describe()}};
  return event;
}

Event<CVehicle*>& OnVehicleRender() {
  // The differing addresses make these two distinct types, so each keeps its own former target.
  static Event<CVehicle*> event{{VehicleSite<&OnVehicleRender, site::kVehicleRenderCall, SiteKind::Call>::Describe(),
                                 VehicleSite<&OnVehicleRender, site::kVehicleRenderJump, SiteKind::Jump>::Describe()}};
  return event;
}

}  // namespace host
