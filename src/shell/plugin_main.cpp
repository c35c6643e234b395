// The plugin's global objects, all in this one file so that the language
// fixes their order: constructed top to bottom at load, destroyed bottom to top
// at unload.
#include "shell/plugin_main.hpp"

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

}  // namespace

PluginMain::PluginMain() {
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
    lights::emergencyLightsEnabled = settings.FlagValue("Settings", "EmergencyLights", false);
    logEnabled = settings.FlagValue("Settings", "Log", false);
    lights::modelPatterns = lights::ReadModelPatterns(settings, patternProblems);
  }
  if (logEnabled) {
    OpenLog();
    for (const std::string& problem : patternProblems) logStream << problem << std::endl;
  }
  host::OnVehicleModelSet().After(&lights::CaptureLightTextures);
  host::OnVehicleRender().Before(&lights::RenderVehicleLights);
  host::OnVehicleDestroyed().Before(&RestoreBeforeDestruction);
}

}  // namespace shell
