#pragma once
// Runs the real plugin in the test host with one vehicle of a described model
// and the player in it, raises the script's events at their times, draws every
// frame and records which nodes the plugin lit. The drive itself decides
// nothing about the lights.

#include <stdexcept>

#include "drive_settings.hpp"
#include "timeline.hpp"

namespace preview {

class DriveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DriveError when the plugin cannot be set up or loaded.
Timeline Drive(const DriveSettings& settings);

}  // namespace preview
