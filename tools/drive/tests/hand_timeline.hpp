#pragma once
// A timeline made by hand for the tests that read it back or draw it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drive/timeline.hpp"

namespace drive {

// One picture per row, '#' lit and '.' dark, one character per frame; the
// title "car.txt".
inline Timeline HandTimeline(const std::vector<std::pair<std::string, std::string>>& rows, unsigned fps,
                             const std::vector<Timeline::Event>& events = {}) {
  Timeline timeline;
  timeline.title = "car.txt";
  timeline.fps = fps;
  const std::size_t frames = rows.front().second.size();
  for (std::size_t i = 0; i < frames; ++i) {
    Timeline::Frame frame;
    frame.ms = static_cast<std::uint32_t>(i * 1000 / fps);
    for (const auto& row : rows) frame.lit.push_back(row.second.at(i) == '#');
    timeline.frames.push_back(frame);
  }
  for (const auto& row : rows) timeline.rows.push_back(row.first);
  timeline.endMs = static_cast<std::uint32_t>(frames * 1000 / fps);
  timeline.events = events;
  return timeline;
}

}  // namespace drive
