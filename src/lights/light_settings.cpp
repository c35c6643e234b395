/*
 * Exchanges the light core's settings with a new set, then moves a vehicle's record from the old
 * pattern table to the new one. The record holds raw pointers into a table's stages, so the second
 * step reads the old patterns through them before they go. Cycle flags are touched only if a lit
 * pattern's content differs.
 */
#include "lights/light_settings.hpp"

#include <utility>

#include "host/host_port.hpp"
#include "lights/light_control.hpp"

namespace lights {

namespace {

// Compares by content, since equal patterns in the two tables still have different addresses;
// null, the default cycle, equals only null.
bool SamePattern(const LightPattern* a, const LightPattern* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->count != b->count) return false;
  for (std::size_t i = 0; i < a->count; ++i) {
    if (a->phases[i].position != b->phases[i].position || a->phases[i].ms != b->phases[i].ms) return false;
  }
  return true;
}

}  // namespace

void UseSettings(LightCore& core, LightSettings& settings) noexcept {
  std::swap(core.toggleKey, settings.toggleKey);
  std::swap(core.stageKey, settings.stageKey);
  std::swap(core.reloadKey, settings.reloadKey);
  // Derived after the swap, because the settings carry only the key.
  core.reloadKeyGiven = core.reloadKey != 0;
  std::swap(core.emergencyLightsEnabled, settings.emergencyLightsEnabled);
  // Swapping maps moves no elements, so the records' pointers stay valid, now into `settings`.
  core.modelPatterns.swap(settings.modelPatterns);
}

void FollowSettings(const LightCore& core, const PatternTable& former, const CVehicle* vehicle,
                    VehExtended& r) noexcept {
  if (!r.HasLightTextures()) return;
  const std::uint16_t model = host::port::VehicleModelIndex(vehicle);
  std::uint8_t number = 1;  // the number of the stage it ran
  const auto before = former.find(model);
  // Index and number can differ: with stages 1 and 3, index 1 is number 3; if stage 2 is added,
  // number 3 moves to index 2.
  if (before != former.end() && r.stage < before->second.stageCount) number = before->second.stages[r.stage].number;

  const LightPattern* const sirenBefore = r.sirenPattern;
  const LightPattern* const strobeBefore = r.strobePattern;
  r.stage = 0;
  r.stageCount = 1;
  r.sirenPattern = nullptr;
  r.strobePattern = nullptr;
  const auto after = core.modelPatterns.find(model);
  if (after != core.modelPatterns.end()) {
    const ModelPatterns& patterns = after->second;
    r.stageCount = patterns.stageCount;
    for (std::uint8_t s = 0; s < patterns.stageCount; ++s) {
      if (patterns.stages[s].number == number) r.stage = s;
    }
    UseLightStage(r, patterns.stages[r.stage]);
  }
  const bool changed = !SamePattern(sirenBefore, r.sirenPattern) || !SamePattern(strobeBefore, r.strobePattern);
  if (!changed || (r.sirensOn == 0 && r.strobesOn == 0)) return;
  // Both parts start over from their first phase at the next drawing, as at a stage change.
  r.sirenLeft = r.sirensOn != 0;
  r.sirenCentre = 0;
  r.sirenRight = 0;
  r.strobeLeft = r.strobesOn != 0;
  r.strobeRight = 0;
}

}  // namespace lights
