/*
 * Works out when a drive's events happen as fractions of its length, in whole milliseconds with
 * each sixth rounded down.
 */
#include "drive/drive_settings.hpp"

#include <algorithm>

namespace drive {

std::uint32_t ReloadMs(std::uint32_t driveMs, std::int64_t at) {
  const std::uint32_t slot = driveMs / 6;
  // With driveMs 3600 the slot is 600, so a negative `at` gives 600 + 450 = 1050.
  return at >= 0 ? static_cast<std::uint32_t>(at) : slot + slot * 3 / 4;
}

std::vector<ScriptEvent> DefaultScript(std::uint32_t driveMs, bool stages) {
  const std::uint32_t slot = driveMs / 6;
  std::vector<ScriptEvent> script{{slot, EventKind::KeyPress},
                                  {2 * slot, EventKind::SirenOn},
                                  {3 * slot, EventKind::SirenOff},
                                  {4 * slot, EventKind::KeyPress},
                                  {5 * slot, EventKind::KeyPress}};
  if (stages) {
    for (std::uint32_t at : {slot + slot / 2, 2 * slot + slot / 2, 4 * slot + slot / 2}) {
      script.push_back({at, EventKind::StageKey});
    }
    // The stage presses were appended last; where times tie in a very short drive, stability keeps
    // them after the other events.
    std::stable_sort(script.begin(), script.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
  }
  return script;
}

}  // namespace drive
