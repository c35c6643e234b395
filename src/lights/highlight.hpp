#pragma once
// Switching a light node's materials to the lit texture for one drawing.

#include "host/host_port.hpp"
#include "lights/light_core.hpp"

namespace lights {

// Lights every material of the node's attached objects that shows the
// record's off texture, saving each change in the restore list.
void LightNodeMaterials(LightCore& core, const VehExtended& record, host::HostFrame* frame);

}  // namespace lights
