#pragma once
// The light state of one vehicle.

#include <cstdint>

#include "host/host_port.hpp"
#include "lights/light_phases.hpp"

struct VehExtended {
  std::uint8_t sirenLeft : 1;
  std::uint8_t sirenCentre : 1;
  std::uint8_t sirenRight : 1;
  std::uint8_t hostSirenForced : 1;  // on because of the host's siren; off with it
  std::uint8_t strobeLeft : 1;
  std::uint8_t strobeRight : 1;
  host::HostTexture* offTexture;  // "vehiclespclights", borrowed from the model's dictionary
  host::HostTexture* onTexture;   // "vehiclespclights_on"
  std::uint8_t sirensOn;
  std::uint8_t strobesOn;
  std::uint32_t sirenLastStep;
  std::uint32_t strobeLastStep;
  std::uint32_t sirenInterval;
  // The model's own patterns, chosen when it got its model; null for the
  // default cycles. With a pattern, the left flag of its cycle means "starts
  // over at the next drawing" (that is where switching on puts it) and the
  // centre or right flag "runs", at the phase held in sirenStep or strobeStep.
  const lights::LightPattern* sirenPattern;
  const lights::LightPattern* strobePattern;
  std::uint8_t sirenStep;
  std::uint8_t strobeStep;
  // The model's light stage running (0 for stage 1) and how many it has; the
  // two patterns above are that stage's. Kept while the lights go off.
  std::uint8_t stage;
  std::uint8_t stageCount;

  VehExtended() { Reset(); }

  // Back to the state of a vehicle that was just created.
  void Reset() {
    sirenLeft = sirenCentre = sirenRight = 0;
    hostSirenForced = 0;
    strobeLeft = strobeRight = 0;
    offTexture = nullptr;
    onTexture = nullptr;
    sirensOn = 0;
    strobesOn = 0;
    sirenLastStep = 0;
    strobeLastStep = 0;
    sirenInterval = 0;
    sirenPattern = nullptr;
    strobePattern = nullptr;
    sirenStep = 0;
    strobeStep = 0;
    stage = 0;
    stageCount = 1;
  }

  // Only a model with both light textures takes part in the lights.
  bool HasLightTextures() const { return offTexture != nullptr && onTexture != nullptr; }
};
