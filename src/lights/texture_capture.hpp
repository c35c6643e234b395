#pragma once

struct CVehicle;

namespace lights {

// After the host sets a vehicle's model: starts the vehicle's light state over
// and keeps the model's two light textures when its dictionary has both.
void CaptureLightTextures(CVehicle* vehicle, int modelIndex);

}  // namespace lights
