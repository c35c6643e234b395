#include "verdict/light_run.hpp"

#include <string>
#include <vector>

#include "memory_host/memory_host.hpp"
#include "lights/light_control.hpp"
#include "lights/light_core.hpp"
#include "lights/light_settings.hpp"
#include "lights/texture_capture.hpp"

namespace verdict {

namespace {

constexpr std::uint16_t kModelNumber = lights::kDefaultModelNumber;

// Switched on by the host's siren at clock `from`, and drawn every millisecond.
LightsSeen Watch(const testhost::ModelSpec& model, const Patterns& patterns, std::uint32_t ms,
                 std::uint32_t from = 0) {
  host::MemoryHost host;
  host.DefineModel(kModelNumber, model);
  CVehicle* vehicle = host.CreateVehicle(kModelNumber);
  lights::LightSettings settings;
  settings.emergencyLightsEnabled = true;
  if (patterns.siren != nullptr || patterns.strobe != nullptr) {
    lights::ModelPatterns stage;
    stage.stages[0].hasSiren = patterns.siren != nullptr;
    stage.stages[0].hasStrobe = patterns.strobe != nullptr;
    if (patterns.siren != nullptr) stage.stages[0].siren = *patterns.siren;
    if (patterns.strobe != nullptr) stage.stages[0].strobe = *patterns.strobe;
    settings.modelPatterns.emplace(kModelNumber, stage);
  }
  lights::LightCore core;
  lights::UseSettings(core, settings);
  VehExtended record;
  lights::CaptureLightTextures(core, vehicle, &record);
  host.SetSiren(vehicle, true);

  LightsSeen seen{};
  std::array<std::uint32_t, kNodeNames.size()> began{};
  std::array<bool, kNodeNames.size()> wasLit{};
  // Only the first node of a name is ever found, so only it can light.
  std::array<const host::HostFrame*, kNodeNames.size()> nodes{};
  for (std::size_t i = 0; i < kNodeNames.size(); ++i) nodes[i] = host.FindNode(vehicle, std::string(kNodeNames[i]));
  for (std::uint32_t now = from; now <= from + ms; ++now) {
    host.clock = now;
    lights::LightVehicleForDrawing(core, vehicle, &record);
    for (std::size_t i = 0; i < kNodeNames.size(); ++i) {
      const bool isLit = host.ShowsLit(vehicle, nodes[i]);
      // A phase begins with the step that ends the one before, and the
      // drawing that steps still shows the old phase: a node first shown
      // in this drawing began in the one before, unless the lights came on
      // in this very drawing. It lasts up to the drawing in which it steps,
      // its last.
      if (isLit && !wasLit[i]) {
        ++seen[i].runs;
        began[i] = now == from ? from : now - 1;
      }
      if (!isLit && wasLit[i]) {
        const std::uint32_t lasted = now - 1 - began[i];
        if (seen[i].runs == 1) seen[i].firstMs = lasted;
        if (lasted > seen[i].longestMs) seen[i].longestMs = lasted;
      }
      wasLit[i] = isLit;
    }
  }
  for (std::size_t i = 0; i < kNodeNames.size(); ++i) {
    if (wasLit[i] && seen[i].runs == 1) seen[i].firstMs = from + ms - began[i];
  }
  return seen;
}

}  // namespace

LightsSeen WatchModel(const testhost::ModelSpec& host, const Patterns& patterns, std::uint32_t ms) {
  return Watch(host, patterns, ms);
}

LightsSeen WatchDefaultCycles(const testhost::ModelSpec& names, std::uint32_t ms, std::uint32_t switchOnAt) {
  return Watch(names, Patterns{}, ms, switchOnAt);
}

LightsSeen WatchPositions(const testhost::ModelSpec& names, std::uint32_t ms) {
  // Each position lit for 100 ms in turn.
  lights::LightPattern siren;
  for (std::uint8_t p = 0; p < lights::kSirenPositions.size(); ++p) siren.phases[siren.count++] = {p, 100};
  lights::LightPattern strobe;
  for (std::uint8_t p = 0; p < lights::kStrobePositions.size(); ++p) strobe.phases[strobe.count++] = {p, 100};
  return Watch(names, Patterns{&siren, &strobe}, ms);
}

}  // namespace verdict
