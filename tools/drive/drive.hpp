#pragma once
// Runs the real plugin in the test host with one vehicle of a described model
// and the player in it, raises the script's events at their times, draws every
// frame and records which nodes the plugin lit. The drive itself decides
// nothing about the lights.

#include <stdexcept>
#include <string>
#include <vector>

#include "drive/drive_settings.hpp"
#include "drive/timeline.hpp"

namespace drive {

class DriveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DriveError when the plugin cannot be set up or loaded. The plugin's
// log stays in its folder: `problems` is left as it is, and only there so
// that the one check can run this drive in place of the simulated one.
Timeline Drive(const DriveSettings& settings, std::vector<std::string>* problems = nullptr);

}  // namespace drive
