#pragma once
// Switching a vehicle's lights and running their cycles. The caller finds the
// vehicle's record; every step reads the host through its port.

#include "lights/light_core.hpp"
#include "lights/veh_extended.hpp"

struct CVehicle;

namespace lights {

// Undoes the previous drawing's changes, then lights the nodes of this
// vehicle's current phases. Runs before the host draws each vehicle; `record`
// is null for a vehicle that has none.
void RenderVehicleLights(LightCore& core, CVehicle* vehicle, VehExtended* record);

// Toggle control, then the siren cycle while the sirens are on.
void UpdateVehicleLights(LightCore& core, CVehicle* vehicle, VehExtended& record);

// The siren cycle's part of one drawing: light the current node, step on time.
void RunSirenCycle(LightCore& core, CVehicle* vehicle, VehExtended& record);

// The strobe cycle's part of one drawing.
void RunStrobeCycle(LightCore& core, CVehicle* vehicle, VehExtended& record);

// Gives the record the patterns of one of its model's stages.
void UseLightStage(VehExtended& record, const StagePatterns& stage);

}  // namespace lights
