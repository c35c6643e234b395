#include "lights/texture_capture.hpp"

#include <cstdint>

#include "host/host_game.hpp"
#include "lights/light_control.hpp"
#include "lights/light_pattern.hpp"
#include "shell/log.hpp"
#include "vehicles/veh_store.hpp"

namespace lights {

void CaptureLightTextures(CVehicle* vehicle, int /*modelIndex: read from the vehicle itself*/) {
  VehExtended* record = VehStore.Lookup(vehicle);
  if (record == nullptr) return;
  record->Reset();

  const std::uint16_t model = host::VehicleModelIndex(vehicle);
  host::HostModelInfo* info = host::HostGetModelInfo(model);
  if (info == nullptr) return;
  host::HostTextureDictionary* dictionary = host::TextureDictionaryAt(host::ModelInfoTextureDictionary(info));
  if (dictionary == nullptr) return;

  // Both are looked up before either is judged: a model with one of them has none.
  host::HostTexture* off = host::HostFindNamedTexture(dictionary, "vehiclespclights");
  host::HostTexture* on = host::HostFindNamedTexture(dictionary, "vehiclespclights_on");
  if (off == nullptr || on == nullptr) return;
  record->offTexture = off;
  record->onTexture = on;
  // The model's patterns are chosen here, once, so that drawing never looks
  // them up; a model set starts over at stage 1.
  const auto patterns = modelPatterns.find(model);
  if (patterns != modelPatterns.end()) {
    record->stageCount = patterns->second.stageCount;
    UseLightStage(*record, patterns->second.stages[0]);
  }

  if (shell::logEnabled) {
    shell::logStream << "Model=" << model << ", Emergency lights off texture stored"
                     << ", Emergency lights on texture stored";
    shell::logStream.EndLine();
  }
}

void UseLightStage(VehExtended& record, const StagePatterns& stage) {
  record.sirenPattern = stage.hasSiren ? &stage.siren : nullptr;
  record.strobePattern = stage.hasStrobe ? &stage.strobe : nullptr;
}

}  // namespace lights
