/*
 * Turns one recorded timeline into two independent drawings, each built up in a string and
 * returned. The text form places things by frame index, one character a frame, and cuts the frames
 * into blocks. The SVG form places things by milliseconds on a horizontal scale and takes the lit
 * runs, stage starts and summary from the drive functions. Its markup goes through small tag
 * helpers that escape nothing, so names from the timeline pass through the escaping function
 * first. Elements are written back to front, because SVG paints later ones over earlier ones.
 */
#include "picture/timeline_drawing.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "lights/light_phases.hpp"
#include "text/text.hpp"

namespace picture {

using text::Tenths;

// --- Text ---

std::string RenderText(const drive::Timeline& timeline, std::size_t columns) {
  constexpr std::size_t kTick = 10;
  // The block loop advances by this many frames, so a width of 0 would never finish. Ten is also
  // the distance between ticks.
  columns = std::max(columns, kTick);
  const bool staged = !timeline.stageNames.empty();
  // The label column fits the widest row name or "events", the longest of the fixed labels, plus
  // two spaces. The padding below subtracts a label's size from this width without a sign, so a
  // label wider than the column would wrap around to a huge count.
  std::size_t labelWidth = std::string("events").size();
  for (const std::string& row : timeline.rows) labelWidth = std::max(labelWidth, row.size());
  labelWidth += 2;

  std::string marks(timeline.frames.size(), ' ');
  for (const drive::Timeline::Event& event : timeline.events) {
    // An event past the last recorded frame has no column to stand in and is left out.
    if (event.frame >= marks.size()) continue;
    char& mark = marks[event.frame];
    // A second event of the same kind in a frame keeps its mark; a different kind turns the mark
    // into '*'.
    mark = (mark == ' ' || mark == drive::EventMark(event.kind)) ? drive::EventMark(event.kind) : '*';
  }

  std::string out;
  const auto line = [&out, labelWidth](const std::string& label, const std::string& cells) {
    std::string text = label + std::string(labelWidth - label.size(), ' ') + cells;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  const auto legend = [](drive::EventKind kind) {
    return std::string(1, drive::EventMark(kind)) + " " + drive::EventLabel(kind);
  };
  out += timeline.title + ", " + std::to_string(timeline.fps) +
         " fps: one column per frame, # lit, . dark; events: " + legend(drive::EventKind::KeyPress) + ", " +
         legend(drive::EventKind::SirenOn) + ", " + legend(drive::EventKind::SirenOff) + ", ";
  if (staged) out += legend(drive::EventKind::StageKey) + ", ";
  // The reload mark is explained only when the timeline has such an event, as the stage key is
  // only when there are stages.
  const bool reloaded = std::any_of(timeline.events.begin(), timeline.events.end(),
                                    [](const drive::Timeline::Event& e) { return e.kind == drive::EventKind::Reload; });
  if (reloaded) out += legend(drive::EventKind::Reload) + " key, ";
  out += "* several\n";
  for (std::size_t s = 0; s < timeline.stageNames.size(); ++s) {
    out += "stage " + std::to_string(s + 1) + ": " + timeline.stageNames[s] + "\n";
  }
  // With 130 frames and 60 columns the blocks hold frames 0 to 59, 60 to 119 and 120 to 129. Each
  // block repeats all its labels and its own time axis.
  for (std::size_t start = 0; start < timeline.frames.size(); start += columns) {
    const std::size_t end = std::min(start + columns, timeline.frames.size());
    out += "\n";
    line("events", marks.substr(start, end - start));
    if (staged) {
      std::string cells;
      // One character per frame leaves room for the last digit only: stage 12 shows as 2.
      for (std::size_t i = start; i < end; ++i) cells += static_cast<char>('0' + timeline.frames[i].stage % 10);
      line("stage", cells);
    }
    for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
      std::string cells;
      for (std::size_t i = start; i < end; ++i) cells += timeline.frames[i].lit[row] ? '#' : '.';
      line(timeline.rows[row], cells);
    }
    std::string ticks(end - start, ' ');
    std::string times(end - start, ' ');
    for (std::size_t i = start; i < end; i += kTick) {
      ticks[i - start] = '|';
      // A label may run past the block's last column rather than be cut.
      const std::string ms = std::to_string(timeline.frames[i].ms);
      // The row grows to hold a label that starts near the block's end and never shrinks. In a
      // block of 52 columns, a five-digit time at column 50 makes it 55 wide.
      times.resize(std::max(times.size(), i - start + ms.size()), ' ');
      times.replace(i - start, ms.size(), ms);
    }
    line("", ticks);
    line("ms", times);
  }
  return out;
}

// --- SVG ---

std::string EscapeMarkup(const std::string& text) {
  std::string out;
  // Each character is translated once into a separate string, so the '&' of an entity just written
  // is not escaped again. Passing text through twice would show "&amp;" to the reader.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Strobes have a colour for each position, while the two nodes of a siren position share one. The
// colour tables are indexed by position, so they need an entry for every position in the lights
// tables. A name found in neither gets the last siren colour.
const char* NodeColour(const std::string& node) {
  constexpr const char* kSirenColours[] = {"#d32f2f", "#f9a825", "#1565c0"};
  constexpr const char* kStrobeColours[] = {"#8e24aa", "#00897b"};
  for (std::size_t p = 0; p < lights::kStrobePositions.size(); ++p) {
    if (node == lights::kStrobePositions[p].node.name) return kStrobeColours[p];
  }
  for (std::size_t p = 0; p < lights::kSirenPositions.size(); ++p) {
    const lights::SirenPosition& position = lights::kSirenPositions[p];
    if (node == position.first.name || node == position.second.name) return kSirenColours[p];
  }
  return kSirenColours[2];
}

namespace {

// Picks the smallest step that gives at most 12 whole intervals. For 6000 ms, 250 would give 24
// and 500 gives 12, so the axis has 13 ticks counting the one at 0. The fallback serves timelines
// from 650000 ms on.
std::uint32_t TickStep(std::uint32_t endMs) {
  for (std::uint32_t step : {50u, 100u, 200u, 250u, 500u, 1000u, 2000u, 5000u, 10000u, 20000u, 50000u}) {
    if (endMs / step <= 12) return step;
  }
  return 100000;
}

using Attributes = std::vector<std::pair<const char*, std::string>>;

// An SVG start tag without its closing '>'. Attribute values are numbers and
// fixed words, written as they are.
std::string Tag(const char* name, const Attributes& attributes) {
  std::string out = std::string("<") + name;
  for (const auto& [attribute, value] : attributes) out += std::string(" ") + attribute + "=\"" + value + "\"";
  return out;
}

std::string Empty(const char* name, const Attributes& attributes) { return Tag(name, attributes) + "/>\n"; }

// `body` is markup already: the caller escapes what it takes from the timeline.
std::string Element(const char* name, const Attributes& attributes, const std::string& body) {
  return Tag(name, attributes) + ">" + body + "</" + name + ">\n";
}

}  // namespace

std::string RenderSvg(const drive::Timeline& timeline) {
  constexpr double kLeft = 130, kRowsTop = 92, kPitch = 24, kRowHeight = 18, kRight = 30;
  // Five units a frame within limits: 100 frames are widened to 600, 200 take 1000, and 400 are
  // squeezed into 1600.
  const double plotWidth = std::clamp(static_cast<double>(timeline.frames.size()) * 5.0, 600.0, 1600.0);
  // At least 1, so that the scale below does not divide by zero for an empty timeline.
  const double endMs = std::max<std::uint32_t>(timeline.endMs, 1);
  // With a plot 1000 wide and 6000 ms long, 1500 ms lands at 130 + 250 = 380.
  const auto x = [&](double ms) { return kLeft + plotWidth * ms / endMs; };
  const double rowsBottom = kRowsTop + kPitch * static_cast<double>(timeline.rows.size());
  const double axisY = rowsBottom + 4;
  const double width = kLeft + plotWidth + kRight;
  // The notes start 46 below the axis, 16 apart. Three summary parts and the stages put the last
  // one at 78 plus 16 per stage, which leaves 18 beneath it.
  const double height = axisY + 96 + 16 * static_cast<double>(timeline.stageNames.size());
  const std::string grey = "#555555", black = "#000000";

  std::string svg = Tag("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                                {"width", Tenths(width)},
                                {"height", Tenths(height)},
                                {"viewBox", "0 0 " + Tenths(width) + " " + Tenths(height)},
                                {"font-family", "sans-serif"},
                                {"font-size", "12"}}) +
                    ">\n";
  svg += Empty("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
  svg += Element("text", {{"x", "10"}, {"y", "24"}, {"font-size", "16"}, {"font-weight", "bold"}},
                 EscapeMarkup(timeline.title));
  svg += Element(
      "text", {{"x", "10"}, {"y", "44"}, {"fill", grey}},
      std::to_string(timeline.frames.size()) + " frames at " + std::to_string(timeline.fps) + " fps; coloured: lit");

  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    const double y = kRowsTop + kPitch * static_cast<double>(row);
    svg += Element("text", {{"x", "10"}, {"y", Tenths(y + 13)}}, EscapeMarkup(timeline.rows[row]));
    svg += Empty("rect", {{"x", Tenths(kLeft)},
                          {"y", Tenths(y)},
                          {"width", Tenths(plotWidth)},
                          {"height", Tenths(kRowHeight)},
                          {"fill", "#e6e6e6"}});
  }
  // Drawn after the grey bars so that the colour covers them. The title inside each rectangle is
  // what browsers show as a tooltip.
  for (const drive::LitRun& run : drive::LitRuns(timeline)) {
    const double y = kRowsTop + kPitch * static_cast<double>(run.row);
    const std::string& node = timeline.rows[run.row];
    svg += Element("rect",
                   {{"x", Tenths(x(run.startMs))},
                    {"y", Tenths(y)},
                    {"width", Tenths(x(run.startMs + run.lengthMs) - x(run.startMs))},
                    {"height", Tenths(kRowHeight)},
                    {"fill", NodeColour(node)}},
                   "<title>" + EscapeMarkup(node) + " lit " + std::to_string(run.startMs) + " to " +
                       std::to_string(run.startMs + run.lengthMs) + " ms</title>");
  }

  // Events: a dashed line through every row, labels on two lines so that close ones stay readable.
  double labelEnd[2] = {-1e9, -1e9};  // where the last label of each line ends
  for (const drive::Timeline::Event& event : timeline.events) {
    if (event.frame >= timeline.frames.size()) continue;
    const double ex = x(timeline.frames[event.frame].ms);
    // The upper line is used when the event lies at or past the end of the last label there,
    // otherwise the lower one. This compares with the last label only, so it suits events in time
    // order.
    const int line = ex >= labelEnd[0] ? 0 : 1;
    const std::string label =
        std::string(drive::EventLabel(event.kind)) + " " + std::to_string(timeline.frames[event.frame].ms);
    // The text width is an estimate of 7 units a character. Ten characters at 200 end at 280, so
    // an event at 250 goes to the lower line and one at 280 to the upper.
    labelEnd[line] = ex + 10 + 7 * static_cast<double>(label.size());
    svg += Empty("line", {{"x1", Tenths(ex)},
                          {"y1", Tenths(kRowsTop - 18 + 14 * line - 10)},
                          {"x2", Tenths(ex)},
                          {"y2", Tenths(rowsBottom)},
                          {"stroke", black},
                          {"stroke-dasharray", "3,3"}});
    svg += Element("text", {{"x", Tenths(ex + 3)}, {"y", Tenths(kRowsTop - 22 + 14 * line)}}, label);
  }

  svg += Empty("line", {{"x1", Tenths(kLeft)},
                        {"y1", Tenths(axisY)},
                        {"x2", Tenths(kLeft + plotWidth)},
                        {"y2", Tenths(axisY)},
                        {"stroke", black}});
  const std::uint32_t step = TickStep(timeline.endMs);
  // The end of the timeline gets a tick only when it is a multiple of the step. A length of 0
  // still gets the tick at 0.
  for (std::uint32_t ms = 0; ms <= timeline.endMs; ms += step) {
    svg += Empty("line", {{"x1", Tenths(x(ms))},
                          {"y1", Tenths(axisY)},
                          {"x2", Tenths(x(ms))},
                          {"y2", Tenths(axisY + 5)},
                          {"stroke", black}});
    svg += Element("text", {{"x", Tenths(x(ms))}, {"y", Tenths(axisY + 18)}, {"text-anchor", "middle"}},
                   std::to_string(ms));
  }
  svg += Element("text", {{"x", "10"}, {"y", Tenths(axisY + 18)}}, "time (ms)");

  // The summary's parts, then each stage with the times the drive stepped to it.
  std::vector<std::string> notes;
  const drive::SummaryParts summary = drive::SummarizeTimeline(timeline);
  for (const std::string* part : {&summary.counts, &summary.phases, &summary.neverLit}) {
    if (!part->empty()) notes.push_back(*part);
  }
  for (std::size_t s = 0; s < timeline.stageNames.size(); ++s) {
    std::string from;
    // Stages count from 1 here. One entered twice reads like "from 1000 ms, 3000 ms", and one
    // without a start reads "not reached".
    for (std::uint32_t ms : drive::StageStartsMs(timeline, s + 1)) {
      from += (from.empty() ? "" : ", ") + std::to_string(ms) + " ms";
    }
    notes.push_back("stage " + std::to_string(s + 1) + ": " + timeline.stageNames[s] +
                    (from.empty() ? ", not reached" : ", from " + from));
  }
  double noteY = axisY + 46;
  for (const std::string& note : notes) {
    // Escaped here as a whole, since the notes carry stage names and were put together as plain
    // text.
    svg += Element("text", {{"x", "10"}, {"y", Tenths(noteY)}, {"fill", grey}}, EscapeMarkup(note));
    noteY += 16;
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace picture
