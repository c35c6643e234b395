#pragma once
// The plugin's one store of vehicle light states.

#include "lights/veh_extended.hpp"
#include "vehicles/extended_data.hpp"

extern plugin::VehicleExtendedData<VehExtended> VehStore;
