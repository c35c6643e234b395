#include <cstdint>

#include "host/host_game.hpp"
#include "host/os.hpp"
#include "lights/light_control.hpp"
#include "lights/veh_extended.hpp"

namespace lights {

std::int32_t toggleKey = 0;
bool emergencyLightsEnabled = false;
std::uint32_t lastToggleTime = 0;

namespace {

constexpr std::uint32_t kToggleSpacingMs = 150;
constexpr std::uint16_t kKeyDownBit = 0x8000;

void SwitchOnAtLeft(VehExtended& r) {
  r.sirenLeft = 1;
  r.sirenCentre = 0;
  r.sirenRight = 0;
  r.strobeLeft = 1;
  r.strobeRight = 0;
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

// The key counts only while the player drives this vehicle, and only once per
// spacing for all vehicles together. The key is a level: held down, it flips
// the lights again at every spacing. With no player (between games, say) a
// driverless vehicle is nobody's, not the player's; a vehicle nobody drives
// is not asked about the key at all, which spares a parked car a system call.
bool ToggleAccepted(const CVehicle* vehicle, std::uint32_t& now) {
  const host::HostActor* driver = host::VehicleDriver(vehicle);
  if (driver == nullptr) return false;
  if ((static_cast<std::uint16_t>(os::KeyState(toggleKey)) & kKeyDownBit) == 0) return false;
  const host::HostActor* player = host::HostFindPlayerActor(-1);
  if (player == nullptr || driver != player) return false;
  now = host::HostTimeMs();
  return now - lastToggleTime >= kToggleSpacingMs;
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
  } else if (ToggleAccepted(vehicle, now)) {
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
  RunSirenCycle(vehicle, r);
}

}  // namespace lights
