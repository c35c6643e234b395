// The plugin's start-up and its one owned object, the plugin state: the
// settings, the vehicle store, the log, the restore list and the patterns.
// The host events are function-local statics made at their first subscription
// (the store's three while the store is made, model set and drawing during
// start-up); the start-up's two are taken down with it, so that no handler of
// the lights runs once the objects made ahead of start-up begin to go.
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
#include "lights/texture_capture.hpp"
#include "shell/ini_file.hpp"

namespace {
// Made first and so destroyed last, after every other object of the plugin.
struct RuntimeReserves {
  ~RuntimeReserves() { os::ReleaseRuntimeReserves(); }
} runtimeReserves;

shell::PluginState state;
}  // namespace

namespace shell {

namespace {

constexpr const char* kSettingsName = "Kestrune.ini";
constexpr const char* kStoodDownLine = "Start-up failed (out of memory): the plugin stays off the host until the next start";
// A settings file full of broken patterns must not fill the disk with the log.
constexpr std::size_t kMaxPatternComplaints = 200;

// A vehicle about to be destroyed may take its model's materials with it, so
// the changes made for the last drawing are put back before that.
void RestoreBeforeDestruction(CVehicle*) { state.lights.restoreList.Undo(); }

// Likewise before the host sets a model: it may let the old model's materials go.
void RestoreBeforeModelChange(CVehicle*, int) { state.lights.restoreList.Undo(); }

void CaptureAfterModelChange(CVehicle* vehicle, int) {
  lights::CaptureLightTextures(state.lights, vehicle, state.VehStore.Lookup(vehicle));
}

// The store is asked only for a vehicle whose lights run.
void LightBeforeRender(CVehicle* vehicle) {
  if (!lights::RestoreAndCheckLights(state.lights, vehicle)) return;
  lights::LightVehicleNodes(state.lights, vehicle, state.VehStore.Lookup(vehicle));
}

// Upper-case hexadecimal, `digits` wide, zero-filled.
std::string_view Hex(std::uint32_t value, int digits, char (&text)[8]) {
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = "0123456789ABCDEF"[value & 0xF];
  return std::string_view(text, static_cast<std::size_t>(digits));
}

void LogUnpatchedSite(const host::PatchError& error, void* log) {
  LogFile& logStream = *static_cast<LogFile*>(log);
  char text[8];
  logStream << "Hook site 0x" << Hex(static_cast<std::uint32_t>(error.site), 8, text) << " left unpatched, found";
  for (std::size_t i = 0; i < 6; ++i) logStream << " " << Hex(error.found[i], 2, text);
  logStream.EndLine();
}

void LogSettingsProblems(LogFile& logStream, bool readInPart, const std::vector<std::string>& patternProblems) {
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

void StartUp(PluginState& plugin, PluginMain& pluginMain) {
  lights::LightCore& core = plugin.lights;
  std::vector<std::string> patternProblems;
  bool settingsReadInPart = false;
  {
    IniFile settings(kSettingsName);
    settingsReadInPart = settings.readInPart;
    try {
      core.toggleKey = settings.IntValue("Commands", "EnableEmergencyLights", 0);
    } catch (const std::invalid_argument&) {
      core.toggleKey = 0;  // an unreadable key code means no key, not a dead game
    } catch (const std::out_of_range&) {
      core.toggleKey = 0;
    }
    try {
      core.stageKey = settings.IntValue("Commands", "NextLightStage", 0);
    } catch (const std::invalid_argument&) {
      core.stageKey = 0;
    } catch (const std::out_of_range&) {
      core.stageKey = 0;
    }
    core.emergencyLightsEnabled = settings.FlagValue("Settings", "EmergencyLights", false);
    plugin.logEnabled = settings.FlagValue("Settings", "Log", false);
    core.modelPatterns = lights::ReadModelPatterns(settings.sections, patternProblems);
  }
  if (plugin.logEnabled) {
    OpenLog(plugin.logStream);
    logOpened = true;
    core.log = &plugin.logStream;
    LogSettingsProblems(plugin.logStream, settingsReadInPart, patternProblems);
  }
  pluginMain.modelSet = &host::OnVehicleModelSet();
  pluginMain.modelSet->Before(&RestoreBeforeModelChange);
  pluginMain.modelSet->After(&CaptureAfterModelChange);
  pluginMain.render = &host::OnVehicleRender();
  pluginMain.render->Before(&LightBeforeRender);
  host::OnVehicleDestroyed().Before(&RestoreBeforeDestruction);
  if (plugin.logEnabled) host::ForEachUnpatchedSite(&LogUnpatchedSite, &plugin.logStream);
}

}  // namespace

PluginMain::PluginMain(PluginState& plugin) noexcept {
  try {
    StartUp(plugin, *this);
  } catch (...) {
    // Out of memory while loading, most likely: nothing may escape into the
    // host's loader, so the plugin takes itself off the host and does nothing.
    host::StandDown();
  }
  // Here or while the store registered itself: a player who asked for the log
  // learns why the lights stay dark (writing a line takes no heap memory).
  if (host::HasStoodDown()) {
    if (plugin.logEnabled) {
      if (!logOpened) OpenLog(plugin.logStream);
      plugin.logStream << kStoodDownLine;
      plugin.logStream.EndLine();
    }
    plugin.logEnabled = false;
    plugin.lights.log = nullptr;
  }
}

PluginMain::~PluginMain() {
  if (render != nullptr) render->TakeDown();
  if (modelSet != nullptr) modelSet->TakeDown();
}

}  // namespace shell
