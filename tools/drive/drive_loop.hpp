#pragma once
// The one loop of every drive: frame by frame on the host clock, the script's
// events raised before the frame they fall in, each key held down for that
// one drawing, and the nodes lit in the drawing recorded. The host it runs in
// is the test host with the real plugin, or the light core over the model in
// memory; the loop is the same, so their timelines can be compared frame by frame.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "drive/drive_settings.hpp"
#include "drive/timeline.hpp"

namespace drive {

class DriveHost {
 public:
  virtual void SetClock(std::uint32_t ms) = 0;
  virtual void SetSiren(bool on) = 0;
  virtual void SetKeyDown(int key, bool down) = 0;
  // Writes the settings file the plugin reads anew.
  virtual void WriteSettings(const std::string& text) = 0;
  // Draws the vehicle and answers the nodes the plugin lit in that drawing.
  virtual std::set<std::string> DrawAndSeeLitNodes() = 0;

 protected:
  ~DriveHost() = default;
};

// The model the drive's vehicle is built from: the model file's own, or the
// one the description gives.
testhost::ModelSpec DriveModel(const DriveSettings& settings);

// The settings file the plugin reads for the drive: the lights on, the keys,
// and the model's patterns in its "[Model N]" section; the patterns of
// `settings.reloaded` instead with `reloaded` set.
std::string SettingsText(const DriveSettings& settings, bool reloaded = false);

// The timeline's title, rows (the light node names the model carries exactly,
// in timeline order) and stage names, before any frame.
Timeline StartTimeline(const DriveSettings& settings, const testhost::ModelSpec& model);

// Runs the script over the host and adds every frame and event to `timeline`,
// then marks its stages.
void RunScript(const DriveSettings& settings, DriveHost& host, Timeline& timeline);

}  // namespace drive
