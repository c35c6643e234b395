#include <cstdint>

#include "host/host_port.hpp"
#include "lights/light_control.hpp"
#include "lights/light_pattern.hpp"

namespace lights {

namespace {

constexpr std::uint32_t kKeySpacingMs = 150;  // the toggle key's, and on its own the stage key's

// Both parts start from their first phase at the next drawing.
void StartOverAtLeft(VehExtended& r) {
  r.sirenLeft = 1;
  r.sirenCentre = 0;
  r.sirenRight = 0;
  r.strobeLeft = 1;
  r.strobeRight = 0;
}

void SwitchOnAtLeft(VehExtended& r) {
  StartOverAtLeft(r);
  r.sirensOn = 1;
  r.strobesOn = 1;
}

void SwitchOff(VehExtended& r) {
  r.sirenLeft = r.sirenCentre = r.sirenRight = 0;
  r.strobeLeft = r.strobeRight = 0;
  r.hostSirenForced = 0;
  r.sirensOn = 0;
  r.strobesOn = 0;
}

// A key counts only while the player drives this vehicle, and only once per
// spacing for all vehicles together. A key is a level: held down, it acts
// again at every spacing. With no player (between games, say) a driverless
// vehicle is nobody's, not the player's; a vehicle nobody drives is not asked
// about the key at all, which spares a parked car a system call. Inlined:
// as a call it would cost every drawing more than its body does.
[[gnu::always_inline]] inline bool KeyAccepted(const CVehicle* vehicle, std::int32_t key, std::uint32_t lastTime,
                                              std::uint32_t& now) {
  if (!host::port::VehicleHasDriver(vehicle)) return false;
  if (!host::port::KeyDown(key)) return false;
  if (!host::port::VehicleDrivenByPlayer(vehicle)) return false;
  now = host::port::TimeMs();
  return now - lastTime >= kKeySpacingMs;
}

// The stage key steps the lit vehicle's model to its next stage, after the
// last back to the first, and starts both parts over as switching on does.
// Kept out of line: inlined, it would cost every drawing registers to save.
[[gnu::noinline, gnu::cold]] void StepStageOnKey(LightCore& core, const CVehicle* vehicle, VehExtended& r) {
  if (core.stageKey == 0) return;
  std::uint32_t now = 0;
  if (!KeyAccepted(vehicle, core.stageKey, core.lastStageTime, now)) return;
  const auto patterns = core.modelPatterns.find(host::port::VehicleModelIndex(vehicle));
  if (patterns == core.modelPatterns.end()) return;
  core.lastStageTime = now;
  r.stage = static_cast<std::uint8_t>((r.stage + 1) % r.stageCount);
  UseLightStage(r, patterns->second.stages[r.stage]);
  StartOverAtLeft(r);
}

}  // namespace

bool ReloadKeyPressed(LightCore& core) {
  const bool down = host::port::KeyDown(core.reloadKey);
  const bool pressed = down && !core.reloadKeyDown;
  core.reloadKeyDown = down;
  return pressed;
}

void UpdateVehicleLights(LightCore& core, CVehicle* vehicle, VehExtended& r) {
  if (!r.HasLightTextures()) return;

  std::uint32_t now = 0;
  if (host::port::VehicleHostSiren(vehicle)) {
    // The host's siren takes the lights over; they go off when it does.
    if (!r.hostSirenForced) {
      SwitchOnAtLeft(r);
      r.hostSirenForced = 1;
    }
  } else if (KeyAccepted(vehicle, core.toggleKey, core.lastToggleTime, now)) {
    core.lastToggleTime = now;
    // The sirens and strobes are switched on and off together; each flips on its own flag.
    if (r.sirensOn == 0) {
      r.sirenLeft = 1;
      r.sirenCentre = r.sirenRight = 0;
      r.hostSirenForced = 0;
      r.sirensOn = 1;
    } else {
      r.sirenLeft = r.sirenCentre = r.sirenRight = 0;
      r.hostSirenForced = 0;
      r.sirensOn = 0;
    }
    if (r.strobesOn == 0) {
      r.strobeLeft = 1;
      r.strobeRight = 0;
      r.strobesOn = 1;
    } else {
      r.strobeLeft = r.strobeRight = 0;
      r.strobesOn = 0;
    }
  } else if (r.hostSirenForced) {
    SwitchOff(r);
  }

  if (r.sirensOn != 1) return;
  // A model without stages pays this one test for them.
  if (r.stageCount > 1) StepStageOnKey(core, vehicle, r);
  RunSirenCycle(core, vehicle, r);
}

}  // namespace lights
