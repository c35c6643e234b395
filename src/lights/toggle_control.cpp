#include <cstdint>

#include "host/host_game.hpp"
#include "host/os.hpp"
#include "lights/light_control.hpp"
#include "lights/light_pattern.hpp"
#include "lights/veh_extended.hpp"

namespace lights {

std::int32_t toggleKey = 0;
bool emergencyLightsEnabled = false;
std::uint32_t lastToggleTime = 0;
std::int32_t stageKey = 0;
std::uint32_t lastStageTime = 0;

namespace {

constexpr std::uint32_t kKeySpacingMs = 150;  // the toggle key's, and on its own the stage key's
constexpr std::uint16_t kKeyDownBit = 0x8000;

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
// about the key at all, which spares a parked car a system call. The key and
// its last time are named at compile time, so that each reads its globals
// directly.
template <const std::int32_t& Key, const std::uint32_t& LastTime>
bool KeyAccepted(const CVehicle* vehicle, std::uint32_t& now) {
  const host::HostActor* driver = host::VehicleDriver(vehicle);
  if (driver == nullptr) return false;
  if ((static_cast<std::uint16_t>(os::KeyState(Key)) & kKeyDownBit) == 0) return false;
  const host::HostActor* player = host::HostFindPlayerActor(-1);
  if (player == nullptr || driver != player) return false;
  now = host::HostTimeMs();
  return now - LastTime >= kKeySpacingMs;
}

// The stage key steps the lit vehicle's model to its next stage, after the
// last back to the first, and starts both parts over as switching on does.
// Kept out of line: inlined, it would cost every drawing registers to save.
[[gnu::noinline, gnu::cold]] void StepStageOnKey(const CVehicle* vehicle, VehExtended& r) {
  if (stageKey == 0) return;
  std::uint32_t now = 0;
  if (!KeyAccepted<stageKey, lastStageTime>(vehicle, now)) return;
  const auto patterns = modelPatterns.find(host::VehicleModelIndex(vehicle));
  if (patterns == modelPatterns.end()) return;
  lastStageTime = now;
  r.stage = static_cast<std::uint8_t>((r.stage + 1) % r.stageCount);
  UseLightStage(r, patterns->second.stages[r.stage]);
  StartOverAtLeft(r);
}

}  // namespace

void UpdateVehicleLights(CVehicle* vehicle, VehExtended& r) {
  if (!r.HasLightTextures()) return;

  std::uint32_t now = 0;
  if (host::VehicleHostSiren(vehicle)) {
    // The host's siren takes the lights over; they go off when it does.
    if (!r.hostSirenForced) {
      SwitchOnAtLeft(r);
      r.hostSirenForced = 1;
    }
  } else if (KeyAccepted<toggleKey, lastToggleTime>(vehicle, now)) {
    lastToggleTime = now;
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
  if (r.stageCount > 1) StepStageOnKey(vehicle, r);
  RunSirenCycle(vehicle, r);
}

}  // namespace lights
