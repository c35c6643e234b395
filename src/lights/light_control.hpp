#pragma once
// Switching a vehicle's lights and running their cycles. The caller finds the
// vehicle's record; every step reads the host through its port.

#include "lights/light_core.hpp"
#include "lights/veh_extended.hpp"

struct CVehicle;

namespace lights {

// Runs before the host draws each vehicle, in two steps so that a host
// finds the vehicle's record only when it is needed. The first puts back what
// the previous drawing lit and says whether this vehicle's lights run at all
// (it is alive and the lights are enabled); the second lights the nodes of its
// current phases, and does nothing for a vehicle without a record.
bool RestoreAndCheckLights(LightCore& core, CVehicle* vehicle);
void LightVehicleNodes(LightCore& core, CVehicle* vehicle, VehExtended* record);

// Both steps, for a host that has the record at hand.
void LightVehicleForDrawing(LightCore& core, CVehicle* vehicle, VehExtended* record);

// Toggle control, then the siren cycle while the sirens are on.
void UpdateVehicleLights(LightCore& core, CVehicle* vehicle, VehExtended& record);

// The siren cycle's part of one drawing: light the current node, step on time.
void RunSirenCycle(LightCore& core, CVehicle* vehicle, VehExtended& record);

// The strobe cycle's part of one drawing.
void RunStrobeCycle(LightCore& core, CVehicle* vehicle, VehExtended& record);

// Whether the reload key went down since the last call, whoever drives: a
// held key counts once. For a core with a reload key.
bool ReloadKeyPressed(LightCore& core);

// Gives the record the patterns of one of its model's stages.
void UseLightStage(VehExtended& record, const StagePatterns& stage);

}  // namespace lights
