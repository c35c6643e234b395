#include <cstdint>

#include "host/host_game.hpp"
#include "lights/highlight.hpp"
#include "lights/light_control.hpp"
#include "lights/restore_list.hpp"
#include "lights/veh_extended.hpp"
#include "vehicles/veh_store.hpp"

namespace lights {

namespace {

constexpr std::uint32_t kSirenPhaseMs = 150;   // nodes named "siren_*"
constexpr std::uint32_t kSiren1PhaseMs = 100;  // nodes named "siren1_*"
constexpr std::uint32_t kStrobePhaseMs = 100;

// Looks up a siren phase's node under its first name, then its second; the
// name found sets how long the phase lasts.
host::HostFrame* FindSirenNode(host::HostClump* clump, const char* first, const char* second,
                               std::uint32_t& interval) {
  if (host::HostFrame* frame = host::HostFindFrameByName(clump, first)) {
    interval = kSirenPhaseMs;
    return frame;
  }
  if (host::HostFrame* frame = host::HostFindFrameByName(clump, second)) {
    interval = kSiren1PhaseMs;
    return frame;
  }
  return nullptr;
}

}  // namespace

void RunSirenCycle(CVehicle* vehicle, VehExtended& r) {
  host::HostClump* clump = host::VehicleClump(vehicle);
  host::HostFrame* frame = nullptr;
  if (r.sirenLeft) frame = FindSirenNode(clump, "siren_l", "siren1_l", r.sirenInterval);
  if (r.sirenCentre) {
    frame = FindSirenNode(clump, "siren_c", "siren1_c", r.sirenInterval);
    if (frame == nullptr) {
      // A model without a centre node goes straight on to the right.
      r.sirenCentre = 0;
      r.sirenRight = 1;
    }
  }
  if (r.sirenRight) {
    frame = FindSirenNode(clump, "siren_r", "siren1_r", r.sirenInterval);
    if (frame == nullptr) return;
  }
  if (frame == nullptr) return;

  // Lit before the time test: the drawing in which the phase steps still shows it.
  HighlightFrame(r, frame);
  const std::uint32_t now = host::HostTimeMs();
  if (now - r.sirenLastStep < r.sirenInterval) return;
  r.sirenLastStep = now;
  if (r.sirenLeft) {
    r.sirenLeft = 0;
    r.sirenRight = 0;
    r.sirenCentre = 1;
  } else if (r.sirenCentre) {
    r.sirenLeft = 0;
    r.sirenCentre = 0;
    r.sirenRight = 1;
  } else {
    r.sirenCentre = 0;
    r.sirenRight = 0;
    r.sirenLeft = 1;
  }
}

void RunStrobeCycle(CVehicle* vehicle, VehExtended& r) {
  if (!r.HasLightTextures() || r.strobesOn == 0) return;
  host::HostClump* clump = host::VehicleClump(vehicle);
  host::HostFrame* frame = nullptr;
  if (r.strobeLeft) frame = host::HostFindFrameByName(clump, "strobelight_l");
  if (r.strobeRight) frame = host::HostFindFrameByName(clump, "strobelight_r");
  if (frame == nullptr) return;

  HighlightFrame(r, frame);
  const std::uint32_t now = host::HostTimeMs();
  if (now - r.strobeLastStep < kStrobePhaseMs) return;
  r.strobeLastStep = now;
  if (r.strobeLeft) {
    r.strobeLeft = 0;
    r.strobeRight = 1;
  } else {
    r.strobeRight = 0;
    r.strobeLeft = 1;
  }
}

void RenderVehicleLights(CVehicle* vehicle) {
  restoreList.Undo();
  // NaN is not above zero either.
  if (!(host::VehicleHealth(vehicle) > 0.0f)) return;
  if (!emergencyLightsEnabled) return;
  VehExtended* record = VehStore.Lookup(vehicle);
  if (record == nullptr) return;
  UpdateVehicleLights(vehicle, *record);
  RunStrobeCycle(vehicle, *record);
}

}  // namespace lights
