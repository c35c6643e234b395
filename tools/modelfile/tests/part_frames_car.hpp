#pragma once
// The tests' car with a frame of every name the game finds a vehicle's
// parts by, each drawing an object in the light texture, then a maker's own
// lamp ("lamp_l") and a near miss of a light node's name ("Siren_L"): every
// rename of the first must be refused, the last two may be renamed.

#include <cstdint>
#include <string>
#include <vector>

#include "modelfile/model.hpp"

namespace modelfile::tests {

inline const std::vector<std::string> kPartFrameNames = {
    "car",           "chassis",        "chassis_vlo",    "chassis_dummy",   "wheel",
    "wheel_lf_dummy", "wheel_rf_dummy", "wheel_lb_dummy", "wheel_rb_dummy", "door_lf_dummy",
    "door_rf_ok",    "door_lr_dam",    "door_rr_dummy",  "bonnet_dummy",    "bonnet_ok",
    "boot_dam",      "bump_front_dummy", "bump_rear_ok", "windscreen_dummy", "windscreen_ok",
    "exhaust",       "headlights",     "taillights",     "ped_frontseat",   "ped_backseat",
    "engine",        "petrolcap",      "ug_roof",        "ug_spoiler"};

inline Model PartFramesCar() {
  Model model;
  for (const std::string& name : kPartFrameNames) model.frames.push_back({name, name == "car" ? -1 : 0});
  model.frames.push_back({"lamp_l", 0});
  model.frames.push_back({"Siren_L", 0});
  for (std::uint32_t f = 0; f < model.frames.size(); ++f) {
    model.geometries.push_back({{{"vehiclespclights", ""}}, {}});
    model.atomics.push_back({f, f});
  }
  return model;
}

}  // namespace modelfile::tests
