#pragma once
// Switching a light node's materials to the lit texture for one drawing.

#include "host/host_port.hpp"
#include "lights/restore_list.hpp"
#include "lights/veh_extended.hpp"

namespace lights {

// Lights every material of the node's attached objects that shows the
// record's off texture, saving each change in the restore list.
void HighlightFrame(RestoreList& restoreList, const VehExtended& record, host::HostFrame* frame);

}  // namespace lights
