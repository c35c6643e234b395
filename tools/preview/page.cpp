/*
 * Turns a timeline and a scene into one self-contained HTML page. LayoutPage measures the scene
 * and fixes one scale and origin, and Project uses them to turn model coordinates into canvas
 * pixels, so the script in the page does no geometry of its own. RenderPage writes the projected
 * points, drawing order, frames and events as one object literal named D, and kScript then draws
 * and animates from it. The row index ties the data together: the same number selects a name in
 * D.rows, a place in D.nodes and a bit in a frame's mask. The script also relies on the element
 * ids and the strip height that RenderPage writes, so the two have to change together.
 */
#include "page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace preview {

namespace {

using modelfile::Vec3;

// Project shifts drawings down by this much and LayoutPage adds it to each panel's height. The
// script has its own matching numbers: it writes the title 15 pixels below the panel's top and
// keeps node names at least 20 below it.
constexpr double kTitleBand = 22;  // a panel's own title, above its drawing
constexpr double kGap = 16;        // between the panels

// Writes at most one decimal to keep the page small: 12.34 becomes "12.3" and 12.0 becomes "12".
std::string Number(double value) {
  // "nan" or "inf" in the data would not be a number literal to the browser, and one such value
  // would stop the whole script.
  if (!std::isfinite(value)) value = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out(text);
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
  // A small negative such as -0.04 prints as "-0.0" and is cut to "-0" above, so it is turned into
  // a plain zero here.
  return out == "-0" ? "0" : out;
}

// A JSON string that is also safe inside a <script> element.
std::string Json(const std::string& text) {
  // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text intact; the page declares
  // that charset.
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test for control
    // characters below and be escaped wrongly.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || c == '<' || c == '>' || c == '&' || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The box around the points added so far, with x, y and z at index 0, 1 and 2. With nothing added
// it stays at the origin, and Span still gives it a size.
struct Extent {
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  bool any = false;
  void Add(const Vec3& v) {
    const double c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      // The first point replaces the initial zeros; otherwise a model lying wholly to one side of
      // the origin would get a box stretched to reach it.
      low[i] = any ? std::min(low[i], c[i]) : c[i];
      high[i] = any ? std::max(high[i], c[i]) : c[i];
    }
    any = true;
  }
  // At least a metre each way, so that a lone node or a flat model still gets a panel.
  double Span(int i) {
    // Widens the stored bounds as well as the result, so low and high must be read after this
    // call. A lone node at 3 gets the bounds 2.5 to 3.5 and stays in the middle of its panel.
    if (high[i] - low[i] < 1.0) {
      const double middle = (high[i] + low[i]) / 2;
      low[i] = middle - 0.5;
      high[i] = middle + 0.5;
    }
    return high[i] - low[i];
  }
};

}  // namespace

// Gives canvas pixels, with x running to the right in both views. With minX at -1 and a scale of
// 100, a point at x = 0.5 lands 150 pixels right of the panel's inner edge.
PageLayout::Point PageLayout::Project(std::size_t view, const Vec3& at) const {
  const View& v = views[view];
  // Canvas y grows downwards, so the distance is taken from the largest value: the front (largest
  // y) is at the top of view 0 and the highest z at the top of the other view.
  const double depth = view == 0 ? maxY - at.y : maxZ - at.z;
  return {v.left + kPad + (at.x - minX) * scale, v.top + kTitleBand + kPad + depth * scale};
}

// The canvas starts after the body's margin, which RenderPage sets to the same kPageMargin, so
// adding it turns canvas coordinates into page coordinates.
PageLayout::Point PageLayout::InPage(std::size_t view, const Vec3& at) const {
  const Point p = Project(view, at);
  return {p.x + kPageMargin, p.y + kPageMargin};
}

// Depends on the scene alone, so the same scene gives the same layout whether or not there is a
// drive.
PageLayout LayoutPage(const Scene& scene) {
  Extent extent;
  for (const Vec3& p : scene.points) extent.Add(p);
  // Nodes count as well as body points, so a light placed outside the body still falls inside both
  // panels.
  for (const NodePlace& node : scene.nodes) extent.Add(node.at);
  // These calls have to come before extent.low and extent.high are read below, because Span may
  // widen them. They also guarantee spans of at least 1, so the divisions that follow cannot be by
  // zero.
  const double spanX = extent.Span(0), spanY = extent.Span(1), spanZ = extent.Span(2);

  PageLayout layout;
  // The tightest of the three limits wins, and both views share it so that they show the car at
  // the same size. A car 2 wide, 5 long and 1.5 high allows 190, 88 and about 173 pixels per unit,
  // so 88 is used. The lower bound of 10 means that a very large model gets panels bigger than
  // these limits.
  layout.scale = std::clamp(std::min({440 / spanY, 380 / spanX, 260 / spanZ}), 10.0, 400.0);
  layout.minX = extent.low[0];
  layout.maxY = extent.high[1];
  layout.maxZ = extent.high[2];
  const double s = layout.scale;
  // Both views have x running across, so one width serves both panels.
  const double panelWidth = spanX * s + 2 * PageLayout::kPad;
  layout.views[0] = {"from above, front up", 0, PageLayout::kHeader, panelWidth, kTitleBand + spanY * s + 2 * PageLayout::kPad};
  layout.views[1] = {"from behind", panelWidth + kGap, PageLayout::kHeader, panelWidth,
                     kTitleBand + spanZ * s + 2 * PageLayout::kPad};
  // The minimum widens the canvas only; the panels keep their own width.
  layout.width = std::max(layout.views[1].left + panelWidth, 640.0);
  layout.height = PageLayout::kHeader + std::max(layout.views[0].height, layout.views[1].height);
  return layout;
}

namespace {

// Triangles from the farthest to the nearest as the view's eye sees them,
// each with a shade from 0 (far) to 100 (near), so that the roof stands out
// from the bonnet and the cabin from the boot.
std::vector<std::pair<std::size_t, int>> DrawOrder(const Scene& scene, std::size_t view) {
  // Averages the three corners along the view's line of sight, with larger meaning nearer: up for
  // the view from above, and towards the rear, hence the minus sign, for the view from behind.
  const auto nearness = [&](const std::array<std::uint32_t, 3>& t) {
    double sum = 0;
    for (const std::uint32_t i : t) sum += view == 0 ? scene.points[i].z : -scene.points[i].y;
    return sum / 3;
  };
  std::vector<std::pair<std::size_t, double>> order;
  double low = 0, high = 0;
  for (std::size_t i = 0; i < scene.triangles.size(); ++i) {
    const double n = nearness(scene.triangles[i]);
    // The first triangle sets both ends of the range; starting from zero would skew the shades of
    // a model that lies far from the origin.
    low = order.empty() ? n : std::min(low, n);
    high = order.empty() ? n : std::max(high, n);
    order.emplace_back(i, n);
  }
  // The script paints in this order, so nearer triangles cover farther ones. The stable sort keeps
  // triangles of equal depth in scene order, so the same scene gives the same page.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<std::pair<std::size_t, int>> shaded;
  shaded.reserve(order.size());
  for (const auto& [i, n] : order) {
    // With depths from 0.2 to 1.2, a triangle at 0.7 gets shade 50. When all lie at one depth
    // there is no range to divide by, and each gets 100. The script maps 0 to 100 onto grey levels
    // 150 to 215.
    shaded.emplace_back(i, high > low ? static_cast<int>(std::lround(100 * (n - low) / (high - low))) : 100);
  }
  return shaded;
}

// Runs as soon as the browser reaches it, so D and the elements it looks up by id must already be
// on the page. frameAt is a binary search and needs the frames in ascending order of time. The car
// bodies and the timeline strip are each drawn once to a hidden canvas and copied into each
// picture, so only discs, halos, names and the time cursor are drawn anew. The raw string ends at
// its JS delimiter, which the script text must not contain.
const char* const kScript = R"JS(
"use strict";
const car = document.getElementById("car"), cg = car.getContext("2d");
const strip = document.getElementById("strip"), sg = strip.getContext("2d");
const slider = document.getElementById("time"), clock = document.getElementById("clock");
const play = document.getElementById("play"), slowBox = document.getElementById("slow");
const litText = document.getElementById("lit"), stageText = document.getElementById("stage");
const END = D.end, FRAMES = D.frames;
let t = 0, playing = FRAMES.length > 0, last = null;

// The plugin's record holds from a frame's drawing until the next one.
function frameAt(ms) {
  let lo = 0, hi = FRAMES.length - 1, found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (FRAMES[mid][0] <= ms) { found = mid; lo = mid + 1; } else { hi = mid - 1; }
  }
  return found;
}

// The bodies never change: drawn once, then copied into every picture.
const bodies = document.createElement("canvas");
bodies.width = car.width; bodies.height = car.height;
(function drawBodies() {
  const g = bodies.getContext("2d");
  g.fillStyle = D.background; g.fillRect(0, 0, bodies.width, bodies.height);
  g.fillStyle = "#e8eaed"; g.font = "bold 16px sans-serif";
  g.fillText(D.title, 4, 18);
  g.fillStyle = "#9aa0a6"; g.font = "12px sans-serif";
  g.fillText(D.subtitle, 4, 36);
  D.views.forEach(function (v) {
    g.fillStyle = D.panel; g.fillRect(v.l, v.t, v.w, v.h);
    g.fillStyle = "#9aa0a6"; g.font = "12px sans-serif"; g.fillText(v.title, v.l + 8, v.t + 15);
    g.fillStyle = D.body;
    const p = v.pts;
    if (D.tris.length > 0) {
      g.lineWidth = 0.6;  // the outline closes the hairline seams between triangles
      for (let k = 0; k + 1 < v.order.length; k += 2) {
        const i = 3 * v.order[k], level = Math.round(150 + 0.65 * v.order[k + 1]);
        const a = 2 * D.tris[i], b = 2 * D.tris[i + 1], c = 2 * D.tris[i + 2];
        g.fillStyle = g.strokeStyle = "rgb(" + level + "," + (level + 3) + "," + (level + 6) + ")";
        g.beginPath(); g.moveTo(p[a], p[a + 1]); g.lineTo(p[b], p[b + 1]); g.lineTo(p[c], p[c + 1]);
        g.closePath(); g.fill(); g.stroke();
      }
    } else {
      for (let i = 0; i + 1 < p.length; i += 2) g.fillRect(p[i] - 1, p[i + 1] - 1, 2, 2);
    }
  });
})();

// Names beside the discs where they fit: below, above, right or left of
// their disc, clear of every disc and of the names already placed.
const LABELS_AT = (function () {
  const placed = [], discs = [], r = D.radius;
  cg.font = "10px sans-serif";
  D.nodes.forEach(function (n) {
    if (n) n.at.forEach(function (p) { discs.push([p[0] - r - 2, p[1] - r - 2, p[0] + r + 2, p[1] + r + 2]); });
  });
  const clear = function (b) {
    return discs.concat(placed.map(function (l) { return l.box; })).every(function (o) {
      return b[2] <= o[0] || b[0] >= o[2] || b[3] <= o[1] || b[1] >= o[3];
    });
  };
  D.nodes.forEach(function (n) {
    if (!n) return;
    const w = cg.measureText(n.name).width;
    n.at.forEach(function (p, k) {
      const v = D.views[k];
      const spots = [[p[0] - w / 2, p[1] + r + 13], [p[0] - w / 2, p[1] - r - 5],
                     [p[0] + r + 5, p[1] + 4], [p[0] - r - 5 - w, p[1] + 4]];
      for (const s of spots) {
        const box = [s[0] - 2, s[1] - 10, s[0] + w + 2, s[1] + 3];
        const inside = box[0] >= v.l && box[2] <= v.l + v.w && box[1] >= v.t + 20 && box[3] <= v.t + v.h;
        if (inside && clear(box)) { placed.push({ text: n.name, x: s[0], y: s[1], box: box }); return; }
      }
    });
  });
  return placed;
})();

function drawCar(mask) {
  cg.drawImage(bodies, 0, 0);
  const r = D.radius;
  // Halos first, then names, then the discs on top, so that a disc's centre
  // always shows the node's own state.
  D.nodes.forEach(function (n, row) {
    if (!n || !(mask & (1 << row))) return;
    n.at.forEach(function (p) {
      const halo = cg.createRadialGradient(p[0], p[1], r, p[0], p[1], 3 * r);
      halo.addColorStop(0, n.colour + "cc"); halo.addColorStop(1, n.colour + "00");
      cg.fillStyle = halo; cg.beginPath(); cg.arc(p[0], p[1], 3 * r, 0, 2 * Math.PI); cg.fill();
    });
  });
  cg.font = "10px sans-serif";
  LABELS_AT.forEach(function (l) {
    cg.fillStyle = "rgba(20, 23, 27, 0.8)"; cg.fillRect(l.box[0], l.box[1], l.box[2] - l.box[0], l.box[3] - l.box[1]);
    cg.fillStyle = "#e8eaed"; cg.fillText(l.text, l.x, l.y);
  });
  D.nodes.forEach(function (n, row) {
    if (!n) return;
    const lit = (mask & (1 << row)) !== 0;
    n.at.forEach(function (p) {
      cg.beginPath(); cg.arc(p[0], p[1], r, 0, 2 * Math.PI);
      cg.fillStyle = lit ? n.colour : D.dark; cg.fill();
      cg.lineWidth = 1.5; cg.strokeStyle = lit ? "#ffffff" : "#8a9096"; cg.stroke();
    });
  });
}

// The timeline as in the terminal: one row per node, lit runs in colour, the events.
const LABELS = 110, PITCH = 22, TOP = 30;
const plotWidth = strip.width - LABELS - 20;
function xOf(ms) { return LABELS + plotWidth * ms / Math.max(END, 1); }
const stripBase = document.createElement("canvas");
stripBase.width = strip.width; stripBase.height = strip.height;
(function drawStripBase() {
  const g = stripBase.getContext("2d");
  g.fillStyle = "#ffffff"; g.fillRect(0, 0, strip.width, strip.height);
  g.font = "12px sans-serif";
  D.rows.forEach(function (name, row) {
    const y = TOP + PITCH * row;
    g.fillStyle = "#202124"; g.fillText(name, 4, y + 13);
    g.fillStyle = "#e6e6e6"; g.fillRect(LABELS, y, plotWidth, 18);
    g.fillStyle = D.nodes[row] ? D.nodes[row].colour : "#888888";
    for (let i = 0; i < FRAMES.length; ++i) {
      if (!(FRAMES[i][1] & (1 << row))) continue;
      const end = i + 1 < FRAMES.length ? FRAMES[i + 1][0] : END;
      g.fillRect(xOf(FRAMES[i][0]), y, Math.max(xOf(end) - xOf(FRAMES[i][0]), 0.5), 18);
    }
  });
  const bottom = TOP + PITCH * D.rows.length;
  g.fillStyle = "#202124"; g.strokeStyle = "#202124"; g.setLineDash([3, 3]);
  let lastLabel = -1e9, line = 0;
  D.events.forEach(function (e) {
    const x = xOf(e[0]);
    line = x - lastLabel < 80 ? 1 - line : 0; lastLabel = x;
    g.beginPath(); g.moveTo(x, 4 + 12 * line); g.lineTo(x, bottom); g.stroke();
    g.fillText(e[1] + " " + e[0], x + 3, 12 + 12 * line);
  });
  g.setLineDash([]);
  g.beginPath(); g.moveTo(LABELS, bottom + 4); g.lineTo(LABELS + plotWidth, bottom + 4); g.stroke();
  const step = [50, 100, 200, 250, 500, 1000, 2000, 5000, 10000].find(function (s) { return END / s <= 12; }) || 20000;
  g.textAlign = "center";
  for (let ms = 0; ms <= END; ms += step) {
    g.beginPath(); g.moveTo(xOf(ms), bottom + 4); g.lineTo(xOf(ms), bottom + 9); g.stroke();
    g.fillText(String(ms), xOf(ms), bottom + 22);
  }
  g.textAlign = "start"; g.fillText("ms", 4, bottom + 22);
})();

function render() {
  const frame = frameAt(t), mask = frame < 0 ? 0 : FRAMES[frame][1];
  drawCar(mask);
  sg.drawImage(stripBase, 0, 0);
  if (FRAMES.length > 0) {
    sg.strokeStyle = "#000000"; sg.lineWidth = 2;
    sg.beginPath(); sg.moveTo(xOf(t), TOP - 4); sg.lineTo(xOf(t), TOP + PITCH * D.rows.length); sg.stroke();
  }
  slider.value = String(Math.round(t));
  clock.textContent = Math.floor(t) + " ms";
  const names = D.rows.filter(function (name, row) { return mask & (1 << row); });
  litText.textContent = names.length ? "lit: " + names.join(", ") : "all dark";
  if (D.stages.length > 0) {
    const stage = frame < 0 ? 1 : FRAMES[frame][2];
    stageText.textContent = "stage " + stage + " of " + D.stages.length + ": " + D.stages[stage - 1];
  }
  play.textContent = playing ? "Pause" : "Play";
}

function tick(now) {
  if (playing && last !== null && END > 0) {
    t += (now - last) * (slowBox.checked ? 0.1 : 1);
    if (t >= END) t %= END;
  }
  last = now;
  render();
  requestAnimationFrame(tick);
}

// "#t=650" shows 650 ms of the drive and holds it there.
function fromAddress() {
  const m = /(?:^#|&)t=(\d+(?:\.\d+)?)/.exec(location.hash);
  if (!m) return;
  t = Math.min(Number(m[1]), END);
  playing = false;
}

slider.max = String(END);
slider.addEventListener("input", function () { t = Number(slider.value); playing = false; render(); });
play.addEventListener("click", function () { playing = !playing && FRAMES.length > 0; render(); });
document.addEventListener("keydown", function (e) {
  if (e.key === " " && e.target === document.body) { e.preventDefault(); play.click(); }
});
window.addEventListener("hashchange", function () { fromAddress(); render(); });
if (FRAMES.length === 0) { play.disabled = true; slider.disabled = true; slowBox.disabled = true; }
fromAddress();
render();
requestAnimationFrame(tick);
)JS";

}  // namespace

// A timeline without frames is allowed: the page then shows the car with its nodes dark, and the
// script disables the controls. Text goes through Json when it lands in the script's data and
// through EscapeMarkup when it lands in the markup; the two are not interchangeable.
std::string RenderPage(const Timeline& timeline, const Scene& scene, const std::string& notes) {
  const PageLayout layout = LayoutPage(scene);
  std::ostringstream data;
  data << "{\"title\":" << Json(timeline.title) << ",\"subtitle\":"
       << Json(timeline.frames.empty()
                   ? std::string("no drive: this car never lights")
                   : std::to_string(timeline.frames.size()) + " frames at " + std::to_string(timeline.fps) +
                         " fps; each node lit in its colour in the frames in which the plugin lit it")
       << ",\"background\":\"#1b1f24\",\"panel\":\"" << PageLayout::kPanel << "\",\"body\":\"" << PageLayout::kBody
       << "\",\"dark\":\"" << PageLayout::kDarkNode << "\",\"radius\":" << Number(PageLayout::kNodeRadius);

  data << ",\"views\":[";
  for (std::size_t v = 0; v < layout.views.size(); ++v) {
    const PageLayout::View& view = layout.views[v];
    data << (v ? "," : "") << "{\"title\":" << Json(view.title) << ",\"l\":" << Number(view.left)
         << ",\"t\":" << Number(view.top) << ",\"w\":" << Number(view.width) << ",\"h\":" << Number(view.height)
         << ",\"pts\":[";
    // Writes each point, even one that no triangle uses, because triangles refer to points by
    // position: point i is at pts[2i] and pts[2i + 1] in both views.
    for (std::size_t i = 0; i < scene.points.size(); ++i) {
      const PageLayout::Point p = layout.Project(v, scene.points[i]);
      data << (i ? "," : "") << Number(p.x) << "," << Number(p.y);
    }
    data << "],\"order\":[";
    bool first = true;
    // Flat pairs of triangle number and shade. The script multiplies the number by 3 to find the
    // corners in "tris", which is written once and shared by both views.
    for (const auto& [triangle, shade] : DrawOrder(scene, v)) {
      data << (first ? "" : ",") << triangle << "," << shade;
      first = false;
    }
    data << "]}";
  }
  data << "],\"tris\":[";
  for (std::size_t i = 0; i < scene.triangles.size(); ++i) {
    const auto& tri = scene.triangles[i];
    data << (i ? "," : "") << tri[0] << "," << tri[1] << "," << tri[2];
  }
  data << "],\"rows\":[";
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) data << (row ? "," : "") << Json(timeline.rows[row]);
  data << "],\"nodes\":[";
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    data << (row ? "," : "");
    // A row without a place in the scene still writes null, so that later nodes keep the same
    // index as their row. Such a row appears in the timeline but has no disc on the car.
    const NodePlace* place = scene.Find(timeline.rows[row]);
    if (!place) {
      data << "null";
      continue;
    }
    // The colour goes between quotes without escaping, and the script appends two hex digits of
    // opacity to it for the halo, so NodeColour has to give the plain #rrggbb form.
    data << "{\"name\":" << Json(place->name) << ",\"colour\":\"" << NodeColour(place->name) << "\",\"at\":[";
    // One position per view, in the order of "views"; the script uses the same index to find the
    // panel a name must stay inside.
    for (std::size_t v = 0; v < layout.views.size(); ++v) {
      const PageLayout::Point p = layout.Project(v, place->at);
      data << (v ? "," : "") << "[" << Number(p.x) << "," << Number(p.y) << "]";
    }
    data << "]}";
  }
  // One bit per row: the timeline never has more rows than there are light node names.
  data << "],\"frames\":[";
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    unsigned long mask = 0;
    const std::vector<bool>& lit = timeline.frames[i].lit;
    // Rows 0 and 2 lit give 1 + 4 = 5. The limit of 31 keeps the mask inside the signed 32-bit
    // integers that the script's bit operations work on, and the shift valid where unsigned long
    // has 32 bits. If lit is shorter than the rows, the remaining rows count as dark.
    for (std::size_t row = 0; row < lit.size() && row < 31; ++row) mask |= lit[row] ? 1ul << row : 0ul;
    data << (i ? "," : "") << "[" << timeline.frames[i].ms << "," << mask;
    // The third element is present only along with stage names, and the script reads it only then.
    // It counts from 1: the script shows the name at stage - 1.
    if (!timeline.stageNames.empty()) data << "," << timeline.frames[i].stage;
    data << "]";
  }
  data << "],\"end\":" << timeline.endMs << ",\"events\":[";
  // A flag rather than the loop index decides on the comma, because the first events may be
  // skipped and a leading comma would add an empty entry to the array.
  bool firstEvent = true;
  for (const Timeline::Event& event : timeline.events) {
    // An event takes its time from its frame, so one that points past the last frame has no time
    // to be drawn at.
    if (event.frame >= timeline.frames.size()) continue;
    data << (firstEvent ? "" : ",") << "[" << timeline.frames[event.frame].ms << "," << Json(EventLabel(event.kind))
         << "]";
    firstEvent = false;
  }
  data << "],\"stages\":[";
  for (std::size_t s = 0; s < timeline.stageNames.size(); ++s) data << (s ? "," : "") << Json(timeline.stageNames[s]);
  data << "]}";

  // Repeats the script's TOP of 30 and PITCH of 22 and leaves 34 below the rows for the axis,
  // whose numbers are written 22 below them. Eight rows give 30 + 176 + 34 = 240 pixels. A change
  // to either constant in the script has to be made here too.
  const double stripHeight = 30 + 22 * static_cast<double>(timeline.rows.size()) + 34;
  std::ostringstream page;
  // Canvas sizes are rounded up to whole pixels, since the attributes take integers and rounding
  // down could cut off a panel's edge. The strip is at least 900 wide even when the car's canvas
  // is narrower.
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<title>" << EscapeMarkup(timeline.title) << " - Kestrune preview</title>\n"
       << "<style>\n"
          "body { margin: " << Number(PageLayout::kPageMargin) << "px; background: #1b1f24; color: #e8eaed;"
          " font: 14px sans-serif; }\n"
          "canvas { display: block; }\n"
          "#controls { margin: 10px 0; display: flex; gap: 12px; align-items: center; }\n"
          "#time { width: 420px; }\n"
          "#strip { background: #ffffff; }\n"
          "pre { background: #111418; padding: 8px; overflow-x: auto; }\n"
          "</style>\n</head>\n<body>\n"
       << "<canvas id=\"car\" width=\"" << Number(std::ceil(layout.width)) << "\" height=\""
       << Number(std::ceil(layout.height)) << "\"></canvas>\n"
       << "<div id=\"controls\"><button id=\"play\">Pause</button>"
          "<input id=\"time\" type=\"range\" min=\"0\" step=\"1\" aria-label=\"time in ms\">"
          "<span id=\"clock\">0 ms</span>"
          "<label><input id=\"slow\" type=\"checkbox\"> slow motion (1/10)</label>"
          "<span id=\"lit\"></span><span id=\"stage\"></span></div>\n"
       << "<canvas id=\"strip\" width=\"" << Number(std::max(std::ceil(layout.width), 900.0)) << "\" height=\""
       << Number(stripHeight) << "\"></canvas>\n";
  if (!notes.empty()) page << "<pre>" << EscapeMarkup(notes) << "</pre>\n";
  // Without frames there is no drive to sum up, so the summary and the text timeline are left out.
  if (!timeline.frames.empty()) {
    page << "<p>" << EscapeMarkup(Summary(timeline)) << "</p>\n"
         << "<details><summary>The timeline as the terminal shows it</summary><pre>" << EscapeMarkup(RenderText(timeline))
         << "</pre></details>\n";
  }
  // D is defined ahead of kScript, which reads it at once, and both come after the canvases and
  // controls. Json escapes '<', so a model name containing a closing script tag cannot end this
  // element early.
  page << "<script>\nconst D = " << data.str() << ";\n" << kScript << "</script>\n</body>\n</html>\n";
  return page.str();
}

}  // namespace preview
