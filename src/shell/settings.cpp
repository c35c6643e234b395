/*
 * Builds one Settings value from a parsed file and leaves the settings in use alone, so a reload
 * can finish reading before it changes anything.
 */
#include "shell/settings.hpp"

#include <stdexcept>

namespace shell {

namespace {

// An unreadable key code means no key, not a dead game.
std::int32_t KeyCode(const IniFile& ini, const char* key) {
  try {
    // Zero is both the default for an absent key and the result of a failed conversion.
    return ini.IntValue(kCommandsSection, key, 0);
  } catch (const std::invalid_argument&) {
    return 0;
  } catch (const std::out_of_range&) {
    return 0;
  }
}

}  // namespace

Settings ReadSettings(const IniFile& ini) {
  Settings settings;
  settings.lights.toggleKey = KeyCode(ini, kToggleKeyKey);
  settings.lights.stageKey = KeyCode(ini, kStageKeyKey);
  settings.lights.reloadKey = KeyCode(ini, kReloadKeyKey);
  settings.lights.emergencyLightsEnabled = ini.FlagValue(kSettingsSection, kEmergencyLightsKey, false);
  settings.log = ini.FlagValue(kSettingsSection, kLogKey, false);
  settings.readInPart = ini.readInPart;
  // This call also fills patternProblems, which the log lists later.
  settings.lights.modelPatterns = lights::ReadModelPatterns(ini.sections, settings.patternProblems);
  return settings;
}

}  // namespace shell
