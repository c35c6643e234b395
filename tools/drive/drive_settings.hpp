#pragma once
// What a drive is made of: the model, the settings the plugin reads for it,
// the frame rate and length, and the script of events raised on the way. The
// real plugin in the test host and the light core over the model in memory
// take the same settings, so that their drives can be compared frame by frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lights/light_phases.hpp"
#include "drive/text_model.hpp"
#include "testhost/model_spec.hpp"
#include "drive/timeline.hpp"

namespace drive {

struct ScriptEvent {
  std::uint32_t ms = 0;  // raised before the first frame drawn at or after this time
  EventKind kind = EventKind::KeyPress;
};

// Key on, host siren on, host siren off, key on, key off: spread evenly over
// the drive, at a sixth of its length each. For a model with light stages,
// the stage key is pressed halfway through each of the three times the
// lights are on, which shows a step, a stage kept across off and on, and
// (for three stages) the wrap back to the first.
std::vector<ScriptEvent> DefaultScript(std::uint32_t driveMs, bool stages = false);

// When a drive presses the reload key: at `at` ms, or when -1 at 1.75/6 of
// the drive, while the lights are on.
std::uint32_t ReloadMs(std::uint32_t driveMs, std::int64_t at);

struct DriveSettings {
  std::string plugin;  // the plugin file; a copy of it is what gets loaded
  int key = 0x4C;      // virtual-key code written to the settings and pressed
  int stageKey = 0x4E;  // the same for the key to the next light stage
  int reloadKey = 0x7A;  // the same for the key that reloads the settings, when there is a reload
  std::uint32_t ms = 3600;
  unsigned fps = 60;
  // Its patterns, when it has any, go into the settings the plugin reads for
  // the model number `modelIndex`, so that the plugin itself runs them.
  ModelDescription model = SampleModel();
  std::uint16_t modelIndex = lights::kDefaultModelNumber;
  // When set, the vehicle is built from this instead of `model`'s nodes and
  // textures: a model read from a file keeps its own frames, objects and
  // materials. `model.name` still titles the drive.
  std::optional<testhost::ModelSpec> hostModel;
  std::vector<ScriptEvent> script = DefaultScript(3600);
  // When set, the settings file is written anew with these patterns (of this
  // description; its nodes are not used) before the script's Reload events
  // press the reload key.
  std::optional<ModelDescription> reloaded;
};

}  // namespace drive
