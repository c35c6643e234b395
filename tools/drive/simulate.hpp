#pragma once
// The drive of Drive(), run by the plugin's own light code over the model in
// memory instead of by the plugin in the test host: no module, no host, no
// files. What it lights is what the plugin lights, frame by frame.

#include "drive/drive_settings.hpp"
#include "drive/timeline.hpp"

namespace drive {

// `settings.plugin` is not used. The model's patterns are read as the plugin
// reads its settings; one that cannot be read leaves its part at the default
// cycle, and `problems` (when given) gets the line the plugin's log would show.
Timeline Simulate(const DriveSettings& settings, std::vector<std::string>* problems = nullptr);

}  // namespace drive
