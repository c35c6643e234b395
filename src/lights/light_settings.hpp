#pragma once
// What the settings give the light code, and the one way they go into a light
// core: at start-up, at a reload, and in every tool that runs the light code.

#include <cstdint>

#include "lights/light_core.hpp"
#include "lights/light_pattern.hpp"
#include "lights/veh_extended.hpp"

struct CVehicle;

namespace lights {

struct LightSettings {
  std::int32_t toggleKey = 0;   // virtual-key codes; 0: no key
  std::int32_t stageKey = 0;
  std::int32_t reloadKey = 0;
  bool emergencyLightsEnabled = false;
  PatternTable modelPatterns;
};

// Puts `settings` in place of the core's own and leaves the core's former ones
// in `settings`. Allocates nothing and cannot fail, so settings built whole
// beforehand either all take effect or none do. Records that point into the
// former patterns must follow (FollowSettings) before those go.
void UseSettings(LightCore& core, LightSettings& settings) noexcept;

// After UseSettings, while `former` (the patterns the record was given from)
// still exists: the vehicle's record takes its model's new patterns. Its stage is kept by number when the
// model still has that stage, else it goes back to stage 1; a part whose
// pattern changed starts over from its first phase, as at a stage change.
// Lights on stay on, lights off stay off.
void FollowSettings(const LightCore& core, const PatternTable& former, const CVehicle* vehicle,
                    VehExtended& record) noexcept;

// New settings between two drawings: the changes of the last drawing are put
// back, `settings` take the core's place, and each record that
// `forEachRecord(follow)` hands to `follow(vehicle, record)` follows them.
// `settings` are left with the former ones.
template <typename ForEachRecord>
void ChangeSettings(LightCore& core, LightSettings& settings, ForEachRecord&& forEachRecord) noexcept {
  core.restoreList.Undo();
  UseSettings(core, settings);
  forEachRecord([&core, &settings](const CVehicle* vehicle, VehExtended& record) {
    FollowSettings(core, settings.modelPatterns, vehicle, record);
  });
}

}  // namespace lights
