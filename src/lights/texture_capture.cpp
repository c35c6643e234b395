#include "lights/texture_capture.hpp"

#include <cstdint>

#include "host/host_port.hpp"
#include "lights/light_control.hpp"
#include "lights/light_phases.hpp"

namespace lights {

void CaptureLightTextures(LightCore& core, CVehicle* vehicle, VehExtended* record) {
  if (record == nullptr) return;
  record->Reset();

  const std::uint16_t model = host::port::VehicleModelIndex(vehicle);
  // Both are looked up before either is judged: a model with one of them has none.
  const host::port::LightTextures textures = host::port::ModelLightTextures(model, kLightTexture, kLitTexture);
  if (textures.off == nullptr || textures.on == nullptr) return;
  record->offTexture = textures.off;
  record->onTexture = textures.on;
  // The model's patterns are chosen here, once, so that drawing never looks
  // them up; a model set starts over at stage 1.
  const auto patterns = core.modelPatterns.find(model);
  if (patterns != core.modelPatterns.end()) {
    record->stageCount = patterns->second.stageCount;
    UseLightStage(*record, patterns->second.stages[0]);
  }

  if (core.log != nullptr) {
    core.log->Text("Model=");
    core.log->Number(model);
    core.log->Text(", Emergency lights off texture stored, Emergency lights on texture stored");
    core.log->EndLine();
  }
}

void UseLightStage(VehExtended& record, const StagePatterns& stage) {
  record.sirenPattern = stage.hasSiren ? &stage.siren : nullptr;
  record.strobePattern = stage.hasStrobe ? &stage.strobe : nullptr;
}

}  // namespace lights
