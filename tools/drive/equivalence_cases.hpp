#pragma once
// Drives that the real plugin in the test host and the light core over the
// model in memory must see alike, frame by frame: the sample drive, every
// pattern example of the release's Kestrune.ini, models that lack the centre
// or the right siren node, a model file whose light bar is rotated, a model
// file whose centre light shows the lit texture from the start, and the
// toggle key and the host's siren taking turns.

#include <string>
#include <string_view>
#include <vector>

#include "drive/drive_settings.hpp"
#include "drive/model_file.hpp"
#include "drive/timeline.hpp"

namespace drive {

struct EquivalenceCase {
  std::string name;  // a file name's worth: letters, digits and '-'
  DriveSettings settings;  // `plugin` left empty
  ModelFiles files;        // the model as read from files, which the verdict judges
};

// `packageIni` is the text of the release's Kestrune.ini; its commented
// "[Model N]" examples each give a case.
std::vector<EquivalenceCase> EquivalenceCases(std::string_view packageIni);

// The frames as text to compare: "ms lit-bits stage" per frame, then
// "event frame mark" per event.
std::string FramesText(const Timeline& timeline);

}  // namespace drive
