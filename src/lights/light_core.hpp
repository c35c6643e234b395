#pragma once
// What the light code keeps for all vehicles together: its settings, given at
// start-up and at each reload (UseSettings), the models' patterns, the keys'
// last accepted times, the restore list of the vehicle drawn last and where
// to log. Each vehicle's own state is its VehExtended record, which the
// caller finds and hands in.

#include <cstdint>

#include "lights/light_pattern.hpp"
#include "lights/log_sink.hpp"
#include "lights/restore_list.hpp"
#include "lights/veh_extended.hpp"

namespace lights {

struct LightCore {
  // First, so that it is made before the rest of the core and goes after it.
  RestoreList restoreList;
  PatternTable modelPatterns;  // read when a vehicle gets its model
  std::int32_t toggleKey = 0;  // virtual-key code of the toggle key
  bool emergencyLightsEnabled = false;  // master switch of all light effects
  std::uint32_t lastToggleTime = 0;     // clock of the last accepted toggle, for all vehicles
  std::int32_t stageKey = 0;            // virtual-key code of the key to the next light stage; 0: none
  std::uint32_t lastStageTime = 0;      // clock of the last accepted stage step, for all vehicles
  std::int32_t reloadKey = 0;           // virtual-key code of the key that reloads the settings; 0: none
  bool reloadKeyGiven = false;          // reloadKey is not 0: one byte for every drawing to test
  bool reloadKeyDown = false;           // it was down at the drawing before: a held key reloads once
  LogSink* log = nullptr;               // null: no log was asked for
  // The record of the vehicle whose node is being lit, for the host's
  // material walk, which hands its callback one pointer: this core.
  const VehExtended* drawing = nullptr;
};

}  // namespace lights
