#pragma once
// The moving picture of a drive: one self-contained HTML page (no network, no
// other files) showing the car in 3D as the game draws it, or where the
// browser has no WebGL from above and from behind, drawn from its own
// geometry, with every light node at its place, lit in its colour exactly
// in the frames in which the plugin lit it; play, pause, a time slider, slow
// motion, and the timeline with its events below. "#t=650" in the address
// stops the picture at 650 ms.

#include <array>
#include <string>

#include "modelfile/model.hpp"
#include "text/json.hpp"
#include "picture/scene.hpp"
#include "drive/timeline.hpp"
#include "verdict/words.hpp"

namespace picture {

// Where things are drawn, in pixels of the page at scale 1.
struct PageLayout {
  struct Point {
    double x = 0, y = 0;
  };
  struct View {
    const char* title = "";
    double left = 0, top = 0, width = 0, height = 0;  // the panel within the picture
  };
  static constexpr double kPageMargin = 16;  // the picture's top left corner in the page
  static constexpr double kHeader = 44;      // the title band above the panels
  static constexpr double kPad = 28;         // inside a panel, around the drawing
  static constexpr double kNodeRadius = 7;
  static constexpr const char* kDarkNode = "#3c3c3c";
  static constexpr const char* kBody = "#c8ccd0";
  static constexpr const char* kPanel = "#2a3038";

  double scale = 1;                           // pixels per metre, the same in both views
  double minX = 0, maxY = 0, maxZ = 0;        // the model's extent that the views start from
  double width = 0, height = 0;               // of the picture
  std::array<View, 2> views;                  // 0: from above, front up; 1: from behind

  // A point of the model in the picture, and in the page.
  Point Project(std::size_t view, const modelfile::Vec3& at) const;
  Point InPage(std::size_t view, const modelfile::Vec3& at) const;
};

PageLayout LayoutPage(const Scene& scene);

// The drawing script's data for a drive and the car's scene, one JSON object.
std::string PageData(const drive::Timeline& timeline, const Scene& scene);

// The verdict's words as the pages' table: {"head": [column titles], "rows":
// [[cells] per light node], "lines": [whole-vehicle lines], "neverLights": ""
// or the sentence}.
std::string VerdictTableJson(const verdict::VerdictWords& words);

// The verdict's members of an answer the pages show: "notes", then
// "verdictTable" when `words` is given. The checker page's module and the
// drive page write them so.
void VerdictMembers(text::JsonObject& answer, const std::string& notes, const verdict::VerdictWords* words);

// What the page shows below the picture: the verdict of a model file, as
// the table of `words` where given, else `notes` as it is; nothing when
// `notes` is empty. `drawable`: the car's 3D data (DrawableBytes), empty
// for the 2D picture alone. A timeline without frames gives a still picture
// with every node dark.
struct PageVerdict {
  std::string notes;
  const verdict::VerdictWords* words = nullptr;
};
std::string RenderPage(const drive::Timeline& timeline, const Scene& scene, const PageVerdict& verdict,
                       const std::string& drawable = {});

}  // namespace picture
