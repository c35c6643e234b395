/*
 * Copies the settings' model name, fps and ms into an otherwise default timeline.
 */
#include "simulate.hpp"

namespace preview {

Timeline Simulate(const DriveSettings& settings, std::vector<std::string>*) {
  Timeline timeline;
  timeline.title = settings.model.name;
  timeline.fps = settings.fps;
  timeline.endMs = settings.ms;
  return timeline;
}

}  // namespace preview
