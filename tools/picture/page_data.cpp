// The page's data: where everything is drawn and what is lit when, as one
// JSON object for the drawing script. Stream-free, so that the checker page's
// WebAssembly build can make it too.
#include "picture/page.hpp"

#include "picture/timeline_drawing.hpp"
#include "text/json.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace picture {

namespace {

using modelfile::Vec3;

constexpr double kTitleBand = 22;  // a panel's own title, above its drawing
constexpr double kGap = 16;        // between the panels

}  // namespace

using text::Json;
using text::JsonList;
using text::Tenths;

namespace {

// A box grown point by point. `any` tells whether it holds a point yet. All points must go in
// before Span, which may move the bounds.
struct Extent {
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  bool any = false;
  void Add(const Vec3& v) {
    const double c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      // The first point replaces the zeros; otherwise a body lying wholly at x 2 to 3 would get a
      // box from 0 to 3.
      low[i] = any ? std::min(low[i], c[i]) : c[i];
      high[i] = any ? std::max(high[i], c[i]) : c[i];
    }
    any = true;
  }
  // At least a metre each way, so that a lone node or a flat model still gets a panel.
  double Span(int i) {
    // The widened bounds are written back, so that a corner read afterwards matches the span: a
    // lone node at x 2 gets 1.5 to 2.5, span 1.
    if (high[i] - low[i] < 1.0) {
      const double middle = (high[i] + low[i]) / 2;
      low[i] = middle - 0.5;
      high[i] = middle + 0.5;
    }
    return high[i] - low[i];
  }
};

}  // namespace

PageLayout::Point PageLayout::Project(std::size_t view, const Vec3& at) const {
  const View& v = views[view];
  // Picture y grows downwards, so depth is measured down from the front end or the top. At scale
  // 100, a point 1 m behind maxY in the view from above lands at y 44 + 22 + 28 + 100 = 194.
  const double depth = view == 0 ? maxY - at.y : maxZ - at.z;
  return {v.left + kPad + (at.x - minX) * scale, v.top + kTitleBand + kPad + depth * scale};
}

PageLayout::Point PageLayout::InPage(std::size_t view, const Vec3& at) const {
  const Point p = Project(view, at);
  return {p.x + kPageMargin, p.y + kPageMargin};
}

PageLayout LayoutPage(const Scene& scene) {
  Extent extent;
  for (const Vec3& p : scene.points) extent.Add(p);
  for (const NodePlace& node : scene.nodes) extent.Add(node.at);
  // This comes before low and high are read below, since Span may widen them.
  const double spanX = extent.Span(0), spanY = extent.Span(1), spanZ = extent.Span(2);

  PageLayout layout;
  // The largest scale at which the length fits 440 pixels, the width 380 and the height 260: for
  // 4.4 by 1.9 by 1.3 m, min(100, 200, 200) = 100. Spans are at least 1, so nothing is divided by
  // zero. A very large model stops at 10, and its panels then grow past those sizes.
  layout.scale = std::clamp(std::min({440 / spanY, 380 / spanX, 260 / spanZ}), 10.0, 400.0);
  layout.minX = extent.low[0];
  layout.maxY = extent.high[1];
  layout.maxZ = extent.high[2];
  const double s = layout.scale;
  const double panelWidth = spanX * s + 2 * PageLayout::kPad;
  // Both panels show the same x span at the same scale, hence one width; only their heights
  // differ.
  layout.views[0] = {"from above, front up", 0, PageLayout::kHeader, panelWidth, kTitleBand + spanY * s + 2 * PageLayout::kPad};
  layout.views[1] = {"from behind", panelWidth + kGap, PageLayout::kHeader, panelWidth,
                     kTitleBand + spanZ * s + 2 * PageLayout::kPad};
  layout.width = std::max(layout.views[1].left + panelWidth, 640.0);
  layout.height = PageLayout::kHeader + std::max(layout.views[0].height, layout.views[1].height);
  return layout;
}

std::string PageData(const drive::Timeline& timeline, const Scene& scene) {
  const PageLayout layout = LayoutPage(scene);
  std::string data;
  const auto add = [&data](const std::string& text) { data += text; };
  const auto count = [](std::uint64_t n) { return std::to_string(n); };
  add("{\"title\":" + Json(timeline.title) + ",\"subtitle\":" +
      Json(timeline.frames.empty()
               ? std::string("no drive: this car never lights")
               : count(timeline.frames.size()) + " frames at " + count(timeline.fps) +
                     " fps; each node lit in its colour in the frames in which the plugin lit it"));
  add(",\"background\":\"#1b1f24\",\"panel\":\"" + std::string(PageLayout::kPanel) + "\",\"body\":\"" +
      PageLayout::kBody + "\",\"dark\":\"" + PageLayout::kDarkNode + "\",\"radius\":" +
      Tenths(PageLayout::kNodeRadius));
  // The canvases: the picture, and the timeline strip below it.
  add(",\"size\":[" + Tenths(std::ceil(layout.width)) + "," + Tenths(std::ceil(layout.height)) + "]");
  add(",\"strip\":[" + Tenths(std::max(std::ceil(layout.width), 900.0)) + "," +
      Tenths(30 + 22 * static_cast<double>(timeline.rows.size()) + 34) + "]");

  // Each view's panel, and where the model's origin falls in it: the 2D
  // picture draws the drawable's triangles there, x to the right and y
  // (from above) or z (from behind) up, `scale` pixels a metre.
  add(",\"scale\":" + Tenths(layout.scale) + ",\"views\":[");
  for (std::size_t v = 0; v < layout.views.size(); ++v) {
    const PageLayout::View& view = layout.views[v];
    const PageLayout::Point origin = layout.Project(v, Vec3{0, 0, 0});
    add(std::string(v ? "," : "") + "{\"title\":" + Json(view.title) + ",\"l\":" + Tenths(view.left) +
        ",\"t\":" + Tenths(view.top) + ",\"w\":" + Tenths(view.width) + ",\"h\":" + Tenths(view.height) +
        ",\"x0\":" + Tenths(origin.x) + ",\"y0\":" + Tenths(origin.y) + "}");
  }
  add("],\"rows\":[");
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) add((row ? "," : "") + Json(timeline.rows[row]));
  add("],\"nodes\":[");
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    add(row ? "," : "");
    const NodePlace* place = scene.Find(timeline.rows[row]);
    if (!place) {
      add("null");
      continue;
    }
    add("{\"name\":" + Json(place->name) + ",\"colour\":\"" + NodeColour(place->name) + "\",\"at\":[");
    for (std::size_t v = 0; v < layout.views.size(); ++v) {
      const PageLayout::Point p = layout.Project(v, place->at);
      add((v ? ",[" : "[") + Tenths(p.x) + "," + Tenths(p.y) + "]");
    }
    add("]}");
  }
  // One bit per row: the timeline never has more rows than there are light node names.
  add("],\"frames\":[");
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    unsigned long mask = 0;
    const std::vector<bool>& lit = timeline.frames[i].lit;
    for (std::size_t row = 0; row < lit.size() && row < 31; ++row) mask |= lit[row] ? 1ul << row : 0ul;
    add((i ? ",[" : "[") + count(timeline.frames[i].ms) + "," + count(mask));
    if (!timeline.stageNames.empty()) add("," + count(timeline.frames[i].stage));
    add("]");
  }
  add("],\"end\":" + count(timeline.endMs) + ",\"events\":[");
  bool firstEvent = true;
  for (const drive::Timeline::Event& event : timeline.events) {
    if (event.frame >= timeline.frames.size()) continue;
    add((firstEvent ? "[" : ",[") + count(timeline.frames[event.frame].ms) + "," + Json(drive::EventLabel(event.kind)) +
        "]");
    firstEvent = false;
  }
  add("],\"stages\":[");
  for (std::size_t s = 0; s < timeline.stageNames.size(); ++s) add((s ? "," : "") + Json(timeline.stageNames[s]));
  add("]}");
  return data;
}

void VerdictMembers(text::JsonObject& answer, const std::string& notes, const verdict::VerdictWords* words) {
  answer.Text("notes", notes);
  if (words) answer.Raw("verdictTable", VerdictTableJson(*words));
}

std::string VerdictTableJson(const verdict::VerdictWords& words) {
  text::JsonArray rows;
  for (const std::vector<std::string>& row : words.rows) rows.Add(JsonList(row));
  return text::JsonObject()
      .Texts("head", words.head)
      .Raw("rows", rows.Done())
      .Texts("lines", words.lines)
      .Text("neverLights", words.neverLights)
      .Done();
}

}  // namespace picture
