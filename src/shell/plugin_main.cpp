// The plugin's global objects, defined here in one file so that the language
// fixes their order: constructed top to bottom at load, destroyed bottom to top
// at unload. (Globals that belong to one behaviour, such as the light-control
// settings and the log flag, are defined beside that behaviour.)
#include "shell/plugin_main.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/events.hpp"
#include "lights/light_control.hpp"
#include "lights/light_pattern.hpp"
#include "lights/restore_list.hpp"
#include "lights/texture_capture.hpp"
#include "lights/veh_extended.hpp"
#include "shell/ini_file.hpp"
#include "shell/log.hpp"
#include "vehicles/veh_store.hpp"

plugin::VehicleExtendedData<VehExtended> VehStore;
std::ofstream shell::logStream;
lights::RestoreList lights::restoreList;
lights::PatternTable lights::modelPatterns;
static shell::PluginMain pluginMain;

namespace shell {

namespace {

// A vehicle about to be destroyed may take its model's materials with it, so
// the changes made for the last drawing are put back before that.
void RestoreBeforeDestruction(CVehicle*) { lights::restoreList.Undo(); }

// Likewise before the host sets a model: it may let the old model's materials go.
void RestoreBeforeModelChange(CVehicle*, int) { lights::restoreList.Undo(); }

void LogUnpatchedSite(const host::PatchError& error, void*) {
  char line[96];
  const auto& b = error.found;
  std::snprintf(line, sizeof line, "Hook site 0x%08X left unpatched, found %02X %02X %02X %02X %02X %02X",
                static_cast<unsigned>(error.site), b[0], b[1], b[2], b[3], b[4], b[5]);
  logStream << line << std::endl;
}

void StartUp() {
  std::vector<std::string> patternProblems;
  {
    IniFile settings("Kestrune.ini");
    try {
      lights::toggleKey = settings.IntValue("Commands", "EnableEmergencyLights", 0);
    } catch (const std::invalid_argument&) {
      lights::toggleKey = 0;  // an unreadable key code means no key, not a dead game
    } catch (const std::out_of_range&) {
      lights::toggleKey = 0;
    }
    try {
      lights::stageKey = settings.IntValue("Commands", "NextLightStage", 0);
    } catch (const std::invalid_argument&) {
      lights::stageKey = 0;
    } catch (const std::out_of_range&) {
      lights::stageKey = 0;
    }
    lights::emergencyLightsEnabled = settings.FlagValue("Settings", "EmergencyLights", false);
    logEnabled = settings.FlagValue("Settings", "Log", false);
    lights::modelPatterns = lights::ReadModelPatterns(settings, patternProblems);
  }
  if (logEnabled) {
    OpenLog();
    for (const std::string& problem : patternProblems) logStream << problem << std::endl;
  }
  host::OnVehicleModelSet().Before(&RestoreBeforeModelChange);
  host::OnVehicleModelSet().After(&lights::CaptureLightTextures);
  host::OnVehicleRender().Before(&lights::RenderVehicleLights);
  host::OnVehicleDestroyed().Before(&RestoreBeforeDestruction);
  if (logEnabled) host::ForEachUnpatchedSite(&LogUnpatchedSite, nullptr);
}

}  // namespace

PluginMain::PluginMain() noexcept {
  try {
    StartUp();
  } catch (...) {
    // Out of memory while loading, most likely: nothing may escape into the
    // host's loader, so the plugin takes itself off the host and does nothing.
    logEnabled = false;
    host::StandDown();
  }
}

}  // namespace shell
