#pragma once
// Switching a vehicle's lights and running their cycles.

struct CVehicle;
struct VehExtended;

namespace lights {

struct StagePatterns;

// Undoes the previous drawing's changes, then lights the nodes of this
// vehicle's current phases. Runs before the host draws each vehicle.
void RenderVehicleLights(CVehicle* vehicle);

// Toggle control, then the siren cycle while the sirens are on.
void UpdateVehicleLights(CVehicle* vehicle, VehExtended& record);

// The siren cycle's part of one drawing: light the current node, step on time.
void RunSirenCycle(CVehicle* vehicle, VehExtended& record);

// The strobe cycle's part of one drawing.
void RunStrobeCycle(CVehicle* vehicle, VehExtended& record);

// Gives the record the patterns of one of its model's stages.
void UseLightStage(VehExtended& record, const StagePatterns& stage);

}  // namespace lights
