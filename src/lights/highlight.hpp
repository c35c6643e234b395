#pragma once
// Switching a light node's materials to the lit texture for one drawing.

#include "host/host_game.hpp"
#include "lights/veh_extended.hpp"

namespace lights {

// Lights every material of the frame's attached geometries that shows the
// record's off texture, saving each change in the restore list.
void HighlightFrame(VehExtended& record, host::HostFrame* frame);

// Callback for the host's material walk; `data` is the vehicle's record. The
// host calls it, so nothing may escape from it.
host::HostMaterial* HighlightMaterial(host::HostMaterial* material, void* data) noexcept;

}  // namespace lights
