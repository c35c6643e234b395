#pragma once

#include "lights/light_core.hpp"
#include "lights/veh_extended.hpp"

struct CVehicle;

namespace lights {

// After the host sets a vehicle's model: starts the vehicle's light state over
// and keeps the model's two light textures when its dictionary has both.
// `record` is null for a vehicle that has none.
void CaptureLightTextures(LightCore& core, CVehicle* vehicle, VehExtended* record);

}  // namespace lights
