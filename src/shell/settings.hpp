#pragma once
// The settings file "Kestrune.ini" as the plugin takes it: its section and key
// names, and everything it sets, read whole from an IniFile. Start-up, the
// reload and every tool that runs the light code read it here, and the tools
// write their settings with these names.

#include <cstdint>
#include <string>
#include <vector>

#include "lights/light_settings.hpp"
#include "shell/ini_file.hpp"

namespace shell {

inline constexpr const char* kSettingsFileName = "Kestrune.ini";

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kEmergencyLightsKey = "EmergencyLights";
inline constexpr const char* kLogKey = "Log";

inline constexpr const char* kCommandsSection = "Commands";
inline constexpr const char* kToggleKeyKey = "EnableEmergencyLights";
inline constexpr const char* kStageKeyKey = "NextLightStage";
inline constexpr const char* kReloadKeyKey = "ReloadSettings";

// The line the log writes, and the tools show, for a file past the size limit.
inline constexpr const char* kReadInPartLine = "Kestrune.ini is larger than 1 MB: only its first 1 MB was read";
static_assert(IniFile::kMaxFileBytes == 1024 * 1024, "the line above names the limit");

struct Settings {
  lights::LightSettings lights;
  bool log = false;
  bool readInPart = false;  // only the file's first kMaxFileBytes were read
  // One line per pattern that was ignored, as the log words it.
  std::vector<std::string> patternProblems;
};

// Every setting of `ini`; a key code that is no 32-bit number means no key.
Settings ReadSettings(const IniFile& ini);

}  // namespace shell
