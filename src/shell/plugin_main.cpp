// The plugin's start-up, and its global objects that have something to take
// down. They are defined here in one file so that the language fixes their
// order: constructed top to bottom at load, destroyed bottom to top at unload.
// The host events are function-local statics made at their first subscription
// (the store's three while VehStore is constructed, model set and drawing
// during start-up), so each is unhooked before the objects made ahead of it go.
// Plain values such as the light-control settings and the log flag are defined
// beside the code that uses them.
#include "shell/plugin_main.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/events.hpp"
#include "host/os.hpp"
#include "lights/light_control.hpp"
#include "lights/light_pattern.hpp"
#include "lights/restore_list.hpp"
#include "lights/texture_capture.hpp"
#include "lights/veh_extended.hpp"
#include "shell/ini_file.hpp"
#include "shell/log.hpp"
#include "vehicles/veh_store.hpp"

namespace {
// Made first and so destroyed last, after every other object of the plugin.
struct RuntimeReserves {
  ~RuntimeReserves() { os::ReleaseRuntimeReserves(); }
} runtimeReserves;
}  // namespace

plugin::VehicleExtendedData<VehExtended> VehStore;
shell::LogFile shell::logStream;
lights::RestoreList lights::restoreList;
lights::PatternTable lights::modelPatterns;
static shell::PluginMain pluginMain;

namespace shell {

namespace {

constexpr const char* kSettingsName = "Kestrune.ini";
constexpr const char* kStoodDownLine = "Start-up failed (out of memory): the plugin stays off the host until the next start";
// A settings file full of broken patterns must not fill the disk with the log.
constexpr std::size_t kMaxPatternComplaints = 200;

// A vehicle about to be destroyed may take its model's materials with it, so
// the changes made for the last drawing are put back before that.
void RestoreBeforeDestruction(CVehicle*) { lights::restoreList.Undo(); }

// Likewise before the host sets a model: it may let the old model's materials go.
void RestoreBeforeModelChange(CVehicle*, int) { lights::restoreList.Undo(); }

// Upper-case hexadecimal, `digits` wide, zero-filled.
std::string_view Hex(std::uint32_t value, int digits, char (&text)[8]) {
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = "0123456789ABCDEF"[value & 0xF];
  return std::string_view(text, static_cast<std::size_t>(digits));
}

void LogUnpatchedSite(const host::PatchError& error, void*) {
  char text[8];
  logStream << "Hook site 0x" << Hex(static_cast<std::uint32_t>(error.site), 8, text) << " left unpatched, found";
  for (std::size_t i = 0; i < 6; ++i) logStream << " " << Hex(error.found[i], 2, text);
  logStream.EndLine();
}

void LogSettingsProblems(bool readInPart, const std::vector<std::string>& patternProblems) {
  static_assert(IniFile::kMaxFileBytes == 1024 * 1024, "the line below names the limit");
  if (readInPart) {
    logStream << kSettingsName << " is larger than 1 MB: only its first 1 MB was read";
    logStream.EndLine();
  }
  const std::size_t shown =
      patternProblems.size() < kMaxPatternComplaints ? patternProblems.size() : kMaxPatternComplaints;
  for (std::size_t i = 0; i < shown; ++i) {
    logStream << patternProblems[i];
    logStream.EndLine();
  }
  if (patternProblems.size() > shown) {
    logStream << "Ignored patterns not listed above: " << patternProblems.size() - shown;
    logStream.EndLine();
  }
}

bool logOpened = false;

void StartUp() {
  std::vector<std::string> patternProblems;
  bool settingsReadInPart = false;
  {
    IniFile settings(kSettingsName);
    settingsReadInPart = settings.readInPart;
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
    logOpened = true;
    LogSettingsProblems(settingsReadInPart, patternProblems);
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
    host::StandDown();
  }
  // Here or while the store registered itself: a player who asked for the log
  // learns why the lights stay dark (writing a line takes no heap memory).
  if (host::HasStoodDown()) {
    if (logEnabled) {
      if (!logOpened) OpenLog();
      logStream << kStoodDownLine;
      logStream.EndLine();
    }
    logEnabled = false;
  }
}

}  // namespace shell
