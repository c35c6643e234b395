/*
 * Decides from a frame's name whether the game finds a part of the car by it, and gives the reason
 * in words. PartFrameReason settles what needs the model, the index range and the root, and leaves
 * the rest to PartNameReason, which tries the name against the tables and returns at the first
 * match. An empty view means that nothing matched. The reasons are string literals, so the views
 * outlive the call.
 */
#include "modelfile/part_frames.hpp"

#include <array>
#include <string>

#include "text/text.hpp"

namespace modelfile {

namespace {

// Folds ASCII A to Z only, whatever the locale; any other byte must be equal.
bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool StartsWith(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && Same(name.substr(0, prefix.size()), prefix);
}

// The movable and breakable parts, each with its intact, damaged and dummy
// forms.
constexpr std::array<std::string_view, 11> kParts{"door_lf",    "door_rf",   "door_lr",    "door_rr", "bonnet", "boot",
                                                  "bump_front", "bump_rear", "windscreen", "wing_lf", "wing_rf"};
constexpr std::array<std::string_view, 3> kPartForms{"_ok", "_dam", "_dummy"};

constexpr std::array<std::string_view, 6> kWheelPlaces{"lf", "rf", "lm", "rm", "lb", "rb"};

// The places the game puts something at: lights, smoke, seated people, the
// engine's sound and fire, the fuel cap.
constexpr std::array<std::string_view, 6> kDummies{"exhaust",       "headlights",   "taillights",
                                                   "ped_frontseat", "ped_backseat", "engine"};

}  // namespace

std::string_view PartNameReason(std::string_view name) {
  if (Same(name, "chassis") || Same(name, "chassis_vlo") || Same(name, "chassis_dummy")) {
    return "the game draws the car's body from it";
  }
  // The prefix only opens the search: "wheel_x" gets in here, matches no place and falls through
  // to the later tests.
  if (Same(name, "wheel") || StartsWith(name, "wheel_")) {
    for (const std::string_view place : kWheelPlaces) {
      if (Same(name, "wheel_" + std::string(place) + "_dummy") || Same(name, "wheel_" + std::string(place))) {
        return "the game puts a wheel there";
      }
    }
    if (Same(name, "wheel")) return "the game copies the car's wheels from it";
  }
  for (const std::string_view part : kParts) {
    if (Same(name, part)) return "the game moves, opens or breaks that part by its name";
    for (const std::string_view form : kPartForms) {
      // The whole name must match, so "door_lf_ok" is held but "door_lf_ok2" is not.
      if (Same(name, std::string(part) + std::string(form)))
        return "the game moves, opens or breaks that part by its name";
    }
  }
  for (const std::string_view dummy : kDummies) {
    if (Same(name, dummy)) return "the game places the car's lights, smoke, seats or engine by it";
  }
  if (Same(name, "petrolcap")) return "the game places the car's fuel cap by it";
  if (StartsWith(name, "ug_")) return "the game puts the car's upgrades there";
  return {};
}

std::string_view PartFrameReason(const Model& model, std::uint32_t frame) {
  // An index past the end gets the same empty answer as a free frame, so the answer does not prove
  // that the frame exists.
  if (frame >= model.frames.size()) return {};
  // Tested before the name, so a root is held whatever it is called.
  if (model.frames[frame].parent < 0) return "it is the car's root frame, which holds every part";
  return PartNameReason(model.frames[frame].name);
}

}  // namespace modelfile
