// The plugin's start-up, the reload of its settings, and its one owned object,
// the plugin state: the settings, the vehicle store, the log, the restore list
// and the patterns. The host events are function-local statics made at their
// first subscription (the store's three while the store is made, model set and
// drawing during start-up); start-up's handlers come off their events with
// it, and the two events it made are taken down, so that no handler of the
// lights runs once the objects made ahead of start-up begin to go.
#include "shell/plugin_main.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "host/events.hpp"
#include "host/os.hpp"
#include "lights/light_control.hpp"
#include "lights/light_pattern.hpp"
#include "lights/texture_capture.hpp"
#include "shell/ini_file.hpp"
#include "shell/settings.hpp"

namespace {
// Made first and so destroyed last, after every other object of the plugin.
struct RuntimeReserves {
  ~RuntimeReserves() { os::ReleaseRuntimeReserves(); }
} runtimeReserves;

shell::PluginState state;
}  // namespace

namespace shell {

namespace {

constexpr const char* kStoodDownLine = "Start-up failed (out of memory): the plugin stays off the host until the next start";
constexpr const char* kKeptLine = " could not be read: the settings in use are kept";
// A settings file full of broken patterns must not fill the disk with the log.
constexpr std::size_t kMaxPatternComplaints = 200;

void ReloadOnKey();

// A vehicle about to be destroyed may take its model's materials with it, so
// the changes made for the last drawing are put back before that.
void RestoreBeforeDestruction(CVehicle*) { state.lights.restoreList.Undo(); }

// Likewise before the host sets a model: it may let the old model's materials go.
void RestoreBeforeModelChange(CVehicle*, int) { state.lights.restoreList.Undo(); }

void CaptureAfterModelChange(CVehicle* vehicle, int) {
  lights::CaptureLightTextures(state.lights, vehicle, state.VehStore.Lookup(vehicle));
}

// The store is asked only for a vehicle whose lights run. Without a reload
// key the reload costs a drawing one test.
void LightBeforeRender(CVehicle* vehicle) {
  if (state.lights.reloadKeyGiven) ReloadOnKey();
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

void LogSettingsProblems(LogFile& logStream, const Settings& settings) {
  if (settings.readInPart) {
    logStream << kReadInPartLine;
    logStream.EndLine();
  }
  const std::vector<std::string>& problems = settings.patternProblems;
  const std::size_t shown = problems.size() < kMaxPatternComplaints ? problems.size() : kMaxPatternComplaints;
  for (std::size_t i = 0; i < shown; ++i) {
    logStream << problems[i];
    logStream.EndLine();
  }
  if (problems.size() > shown) {
    logStream << "Ignored patterns not listed above: " << problems.size() - shown;
    logStream.EndLine();
  }
}

void LogSettingsKept(PluginState& plugin) {
  if (!plugin.logEnabled) return;
  plugin.logStream << kSettingsFileName << kKeptLine;
  plugin.logStream.EndLine();
}

// Reads the settings file anew, between two drawings: the new settings are
// built whole, and only then take the place of those in use, so that a file
// that cannot be read, or a heap that runs out on the way, leaves everything
// as it was.
void ReloadSettings(PluginState& plugin) noexcept {
  lights::LightCore& core = plugin.lights;
  Settings fresh;
  try {
    const IniFile ini(kSettingsFileName);
    if (!ini.fileRead) {
      LogSettingsKept(plugin);
      return;
    }
    fresh = ReadSettings(ini);
  } catch (...) {
    LogSettingsKept(plugin);
    return;
  }
  lights::ChangeSettings(core, fresh.lights, [&plugin](auto follow) { plugin.VehStore.ForEachBlock(follow); });

  // The light settings went to the core; `fresh.log` is still the new one.
  if (fresh.log != plugin.logEnabled) {
    if (fresh.log) {
      ReopenLog(plugin.logStream);
      core.log = &plugin.logStream;
    } else {
      plugin.logStream.Close();
      core.log = nullptr;
    }
    plugin.logEnabled = fresh.log;
  }
  if (!plugin.logEnabled) return;
  LogSettingsProblems(plugin.logStream, fresh);
  plugin.logStream << kSettingsFileName << " reloaded: " << core.modelPatterns.size() << " models with patterns";
  plugin.logStream.EndLine();
}

// Kept out of line: a drawing without a reload key only tests for one.
[[gnu::noinline, gnu::cold]] void ReloadOnKey() {
  if (lights::ReloadKeyPressed(state.lights)) ReloadSettings(state);
}

bool logOpened = false;

void StartUp(PluginState& plugin, PluginMain& pluginMain) {
  Settings settings = ReadSettings(IniFile(kSettingsFileName));
  lights::UseSettings(plugin.lights, settings.lights);
  plugin.logEnabled = settings.log;
  if (plugin.logEnabled) {
    OpenLog(plugin.logStream);
    logOpened = true;
    plugin.lights.log = &plugin.logStream;
    LogSettingsProblems(plugin.logStream, settings);
  }
  pluginMain.modelSet = &host::OnVehicleModelSet();
  pluginMain.modelSet->Before(&RestoreBeforeModelChange);
  pluginMain.modelSet->After(&CaptureAfterModelChange);
  pluginMain.render = &host::OnVehicleRender();
  pluginMain.render->Before(&LightBeforeRender);
  pluginMain.destroyed = &host::OnVehicleDestroyed();
  pluginMain.destroyed->Before(&RestoreBeforeDestruction);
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
  // Every handler start-up subscribed comes off before the state it uses goes;
  // the store's event of vehicle destruction stays up for the store.
  if (destroyed != nullptr) destroyed->Unsubscribe(&RestoreBeforeDestruction);
  if (render != nullptr) {
    render->Unsubscribe(&LightBeforeRender);
    render->TakeDown();
  }
  if (modelSet != nullptr) {
    modelSet->Unsubscribe(&RestoreBeforeModelChange);
    modelSet->Unsubscribe(&CaptureAfterModelChange);
    modelSet->TakeDown();
  }
}

}  // namespace shell
