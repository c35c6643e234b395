#include <cstddef>
#include <cstdint>

#include "host/host_port.hpp"
#include "lights/highlight.hpp"
#include "lights/light_control.hpp"
#include "lights/light_phases.hpp"

namespace lights {

namespace {

// Looks up a siren position's node under its first name, then its second; the
// name found sets how long the phase lasts. The position is a constant of the
// table, so that the names and lengths are built into the code.
template <std::size_t Position>
host::HostFrame* FindSirenNode(host::HostClump* clump, std::uint32_t& interval) {
  constexpr const SirenPosition& position = kSirenPositions[Position];
  if (host::HostFrame* frame = host::port::FindNode(clump, position.first.name)) {
    interval = position.first.phaseMs;
    return frame;
  }
  if (host::HostFrame* frame = host::port::FindNode(clump, position.second.name)) {
    interval = position.second.phaseMs;
    return frame;
  }
  return nullptr;
}

host::HostFrame* FindSirenNode(host::HostClump* clump, std::size_t position, std::uint32_t& interval) {
  switch (position) {
    case kSirenLeft: return FindSirenNode<kSirenLeft>(clump, interval);
    case kSirenCentre: return FindSirenNode<kSirenCentre>(clump, interval);
    default: return FindSirenNode<kSirenRight>(clump, interval);
  }
}

// The phase a patterned cycle shows in this drawing. A pattern steps before it
// lights, so that each phase shows from the drawing it begins in for just its
// length; starting over times the first phase from now, so that it lasts its
// whole length too.
PatternPhase PatternDrawing(const LightPattern& pattern, std::uint8_t& step, std::uint32_t& lastStep, bool restart) {
  const std::uint32_t now = host::port::TimeMs();
  if (restart) {
    step = 0;
    lastStep = now;
  } else if (now - lastStep >= pattern.phases[step].ms) {
    lastStep = now;
    step = static_cast<std::uint8_t>((step + 1) % pattern.count);
  }
  return pattern.phases[step];
}

// A phase whose node the model lacks is dark for its length: a pattern never stalls.
void RunSirenPattern(LightCore& core, CVehicle* vehicle, VehExtended& r) {
  const bool restart = r.sirenLeft;
  if (restart) {
    r.sirenLeft = 0;
    r.sirenCentre = 1;
  }
  const PatternPhase phase = PatternDrawing(*r.sirenPattern, r.sirenStep, r.sirenLastStep, restart);
  if (phase.position == PatternPhase::kDark) return;
  std::uint32_t defaultLength = 0;  // the pattern sets the length, not the name
  LightNodeMaterials(core, r, FindSirenNode(host::port::VehicleClump(vehicle), phase.position, defaultLength));
}

void RunStrobePattern(LightCore& core, CVehicle* vehicle, VehExtended& r) {
  const bool restart = r.strobeLeft;
  if (restart) {
    r.strobeLeft = 0;
    r.strobeRight = 1;
  }
  const PatternPhase phase = PatternDrawing(*r.strobePattern, r.strobeStep, r.strobeLastStep, restart);
  if (phase.position == PatternPhase::kDark) return;
  const char* name = kStrobePositions[phase.position].node.name;
  LightNodeMaterials(core, r, host::port::FindNode(host::port::VehicleClump(vehicle), name));
}

}  // namespace

void RunSirenCycle(LightCore& core, CVehicle* vehicle, VehExtended& r) {
  if (r.sirenPattern != nullptr) {
    RunSirenPattern(core, vehicle, r);
    return;
  }
  host::HostClump* clump = host::port::VehicleClump(vehicle);
  host::HostFrame* frame = nullptr;
  if (r.sirenLeft) frame = FindSirenNode<kSirenLeft>(clump, r.sirenInterval);
  if (r.sirenCentre) {
    frame = FindSirenNode<kSirenCentre>(clump, r.sirenInterval);
    if (frame == nullptr) {
      // A model without a centre node goes straight on to the right.
      r.sirenCentre = 0;
      r.sirenRight = 1;
    }
  }
  if (r.sirenRight) {
    frame = FindSirenNode<kSirenRight>(clump, r.sirenInterval);
    if (frame == nullptr) return;
  }
  if (frame == nullptr) return;

  // Lit before the time test: the drawing in which the phase steps still shows it.
  LightNodeMaterials(core, r, frame);
  const std::uint32_t now = host::port::TimeMs();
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

void RunStrobeCycle(LightCore& core, CVehicle* vehicle, VehExtended& r) {
  if (!r.HasLightTextures() || r.strobesOn == 0) return;
  if (r.strobePattern != nullptr) {
    RunStrobePattern(core, vehicle, r);
    return;
  }
  constexpr const LightNode& left = kStrobePositions[kStrobeLeft].node;
  constexpr const LightNode& right = kStrobePositions[kStrobeRight].node;
  static_assert(left.phaseMs == right.phaseMs, "the default strobe phases share one length");
  host::HostClump* clump = host::port::VehicleClump(vehicle);
  host::HostFrame* frame = nullptr;
  if (r.strobeLeft) frame = host::port::FindNode(clump, left.name);
  if (r.strobeRight) frame = host::port::FindNode(clump, right.name);
  if (frame == nullptr) return;

  LightNodeMaterials(core, r, frame);
  const std::uint32_t now = host::port::TimeMs();
  if (now - r.strobeLastStep < left.phaseMs) return;
  r.strobeLastStep = now;
  if (r.strobeLeft) {
    r.strobeLeft = 0;
    r.strobeRight = 1;
  } else {
    r.strobeRight = 0;
    r.strobeLeft = 1;
  }
}

bool RestoreAndCheckLights(LightCore& core, CVehicle* vehicle) {
  core.restoreList.Undo();
  // NaN is not above zero either.
  return host::port::VehicleHealth(vehicle) > 0.0f && core.emergencyLightsEnabled;
}

void LightVehicleNodes(LightCore& core, CVehicle* vehicle, VehExtended* record) {
  if (record == nullptr) return;
  UpdateVehicleLights(core, vehicle, *record);
  RunStrobeCycle(core, vehicle, *record);
}

void LightVehicleForDrawing(LightCore& core, CVehicle* vehicle, VehExtended* record) {
  if (RestoreAndCheckLights(core, vehicle)) LightVehicleNodes(core, vehicle, record);
}

}  // namespace lights
