#include "drive/timeline.hpp"

#include "text/text.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "lights/light_phases.hpp"

namespace preview {

const char* EventLabel(EventKind kind) {
  switch (kind) {
    case EventKind::KeyPress: return "key";
    case EventKind::SirenOn: return "siren on";
    case EventKind::SirenOff: return "siren off";
    case EventKind::StageKey: return "stage key";
    case EventKind::Reload: return "reload";
  }
  return "?";
}

char EventMark(EventKind kind) {
  switch (kind) {
    case EventKind::KeyPress: return 'K';
    case EventKind::SirenOn: return 'S';
    case EventKind::SirenOff: return 's';
    case EventKind::StageKey: return 'N';
    case EventKind::Reload: return 'R';
  }
  return '?';
}

std::uint32_t Timeline::FrameEndMs(std::size_t i) const { return i + 1 < frames.size() ? frames[i + 1].ms : endMs; }

bool Timeline::AnyLit(std::size_t frame) const {
  const std::vector<bool>& lit = frames[frame].lit;
  return std::find(lit.begin(), lit.end(), true) != lit.end();
}

bool Timeline::EventAt(std::size_t frame) const {
  return std::any_of(events.begin(), events.end(), [frame](const Event& e) { return e.frame == frame; });
}

std::vector<LitRun> LitRuns(const Timeline& timeline) {
  std::vector<LitRun> runs;
  const std::size_t count = timeline.frames.size();
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    std::size_t i = 0;
    while (i < count) {
      if (!timeline.frames[i].lit[row]) {
        ++i;
        continue;
      }
      LitRun run;
      run.row = row;
      run.first = i;
      while (i + 1 < count && timeline.frames[i + 1].lit[row]) ++i;
      run.last = i;
      run.startMs = timeline.frames[run.first].ms;
      run.lengthMs = timeline.FrameEndMs(run.last) - run.startMs;
      run.whole = run.first > 0 && run.last + 1 < count && !timeline.EventAt(run.first) &&
                  !timeline.EventAt(run.last + 1);
      runs.push_back(run);
      ++i;
    }
  }
  std::stable_sort(runs.begin(), runs.end(), [](const LitRun& a, const LitRun& b) { return a.first < b.first; });
  return runs;
}

std::vector<Transition> Transitions(const Timeline& timeline) {
  std::vector<Transition> transitions;
  bool before = false;  // the drive starts with everything dark
  if (timeline.patterned) {
    std::vector<std::size_t> starts{0};
    for (const Timeline::Event& event : timeline.events) starts.push_back(event.frame);
    starts.push_back(timeline.frames.size());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
      bool now = false;
      for (std::size_t i = starts[k]; i < starts[k + 1] && !now; ++i) now = timeline.AnyLit(i);
      if (now != before) transitions.push_back(Transition{starts[k], now});
      before = now;
    }
    return transitions;
  }
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    const bool now = timeline.AnyLit(i);
    if (now != before) transitions.push_back(Transition{i, now});
    before = now;
  }
  return transitions;
}

void MarkStages(Timeline& timeline) {
  const std::size_t count = timeline.stageNames.size();
  if (count < 2) return;
  const std::vector<Transition> transitions = Transitions(timeline);
  std::size_t stage = 1, next = 0;
  bool on = false;
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    for (; next < transitions.size() && transitions[next].frame <= i; ++next) on = transitions[next].on;
    for (const Timeline::Event& event : timeline.events) {
      if (event.frame == i && event.kind == EventKind::StageKey && on) stage = stage % count + 1;
    }
    timeline.frames[i].stage = stage;
  }
}

std::vector<PhaseLength> PhaseLengths(const Timeline& timeline) {
  const std::vector<LitRun> runs = LitRuns(timeline);
  std::vector<PhaseLength> lengths;
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    std::map<std::uint32_t, int> wholeCounts;
    std::uint32_t longestCut = 0;
    bool lit = false;
    for (const LitRun& run : runs) {
      if (run.row != row) continue;
      lit = true;
      if (run.whole) ++wholeCounts[run.lengthMs];
      else longestCut = std::max(longestCut, run.lengthMs);
    }
    if (!lit) continue;
    PhaseLength length{timeline.rows[row], longestCut, !wholeCounts.empty()};
    int best = 0;
    for (const auto& [ms, count] : wholeCounts) {
      if (count >= best) {  // a tie goes to the longer length
        best = count;
        length.ms = ms;
      }
    }
    lengths.push_back(length);
  }
  return lengths;
}

namespace {

// The summary in its three parts: frames and toggles, phases, nodes never lit ("" when none).
std::vector<std::string> SummaryParts(const Timeline& timeline) {
  std::ostringstream counts;
  counts << "frames drawn " << timeline.frames.size();
  const std::vector<Transition> transitions = Transitions(timeline);
  counts << ", toggles accepted " << transitions.size();
  if (!transitions.empty()) {
    counts << " (";
    for (std::size_t i = 0; i < transitions.size(); ++i) {
      counts << (i > 0 ? ", " : "") << (transitions[i].on ? "on" : "off") << " at "
             << timeline.frames[transitions[i].frame].ms << " ms";
    }
    counts << ")";
  }

  std::ostringstream phases;
  phases << "phases:";
  const std::vector<PhaseLength> lengths = PhaseLengths(timeline);
  if (lengths.empty()) phases << " none";
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    phases << (i > 0 ? ", " : " ") << lengths[i].node << " " << lengths[i].ms << " ms";
    if (!lengths[i].whole) phases << " (cut short only)";
  }

  std::ostringstream dark;
  for (const std::string& row : timeline.rows) {
    if (std::none_of(lengths.begin(), lengths.end(), [&row](const PhaseLength& l) { return l.node == row; })) {
      dark << (dark.tellp() > 0 ? ", " : "never lit: ") << row;
    }
  }
  return {counts.str(), phases.str(), dark.str()};
}

}  // namespace

std::string Summary(const Timeline& timeline) {
  const std::vector<std::string> parts = SummaryParts(timeline);
  return parts[0] + ", " + parts[1] + (parts[2].empty() ? "" : "; " + parts[2]);
}

// --- Text ---

std::string RenderText(const Timeline& timeline, std::size_t columns) {
  constexpr std::size_t kTick = 10;
  columns = std::max(columns, kTick);
  const bool staged = !timeline.stageNames.empty();
  std::size_t labelWidth = std::string("events").size();
  for (const std::string& row : timeline.rows) labelWidth = std::max(labelWidth, row.size());
  labelWidth += 2;

  std::string marks(timeline.frames.size(), ' ');
  for (const Timeline::Event& event : timeline.events) {
    if (event.frame >= marks.size()) continue;
    char& mark = marks[event.frame];
    mark = (mark == ' ' || mark == EventMark(event.kind)) ? EventMark(event.kind) : '*';
  }

  std::ostringstream out;
  const auto line = [&out, labelWidth](const std::string& label, std::string cells) {
    std::string text = label + std::string(labelWidth - label.size(), ' ') + cells;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  };
  out << timeline.title << ", " << timeline.fps << " fps: one column per frame, # lit, . dark; events: "
      << EventMark(EventKind::KeyPress) << " " << EventLabel(EventKind::KeyPress) << ", "
      << EventMark(EventKind::SirenOn) << " " << EventLabel(EventKind::SirenOn) << ", "
      << EventMark(EventKind::SirenOff) << " " << EventLabel(EventKind::SirenOff) << ", ";
  if (staged) out << EventMark(EventKind::StageKey) << " " << EventLabel(EventKind::StageKey) << ", ";
  const bool reloaded = std::any_of(timeline.events.begin(), timeline.events.end(),
                                    [](const Timeline::Event& e) { return e.kind == EventKind::Reload; });
  if (reloaded) out << EventMark(EventKind::Reload) << " " << EventLabel(EventKind::Reload) << " key, ";
  out << "* several\n";
  for (std::size_t s = 0; s < timeline.stageNames.size(); ++s) {
    out << "stage " << s + 1 << ": " << timeline.stageNames[s] << "\n";
  }
  for (std::size_t start = 0; start < timeline.frames.size(); start += columns) {
    const std::size_t end = std::min(start + columns, timeline.frames.size());
    out << "\n";
    line("events", marks.substr(start, end - start));
    if (staged) {
      std::string cells;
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
      times.resize(std::max(times.size(), i - start + ms.size()), ' ');
      times.replace(i - start, ms.size(), ms);
    }
    line("", ticks);
    line("ms", times);
  }
  return out.str();
}

// --- SVG ---

std::string EscapeMarkup(const std::string& text) {
  std::string out;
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

namespace {


// Left red, centre amber, right blue, as the lights would look; the two strobes
// differ so that their alternation shows.
const char* LitColour(const std::string& node) {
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

std::uint32_t TickStep(std::uint32_t endMs) {
  for (std::uint32_t step : {50u, 100u, 200u, 250u, 500u, 1000u, 2000u, 5000u, 10000u, 20000u, 50000u}) {
    if (endMs / step <= 12) return step;
  }
  return 100000;
}

}  // namespace

const char* NodeColour(const std::string& node) { return LitColour(node); }

std::string RenderSvg(const Timeline& timeline) {
  constexpr double kLeft = 130, kRowsTop = 92, kPitch = 24, kRowHeight = 18, kRight = 30;
  const double plotWidth = std::clamp(static_cast<double>(timeline.frames.size()) * 5.0, 600.0, 1600.0);
  const double endMs = std::max<std::uint32_t>(timeline.endMs, 1);
  const auto x = [&](double ms) { return kLeft + plotWidth * ms / endMs; };
  const double rowsBottom = kRowsTop + kPitch * static_cast<double>(timeline.rows.size());
  const double axisY = rowsBottom + 4;
  const double width = kLeft + plotWidth + kRight;
  const double height = axisY + 96 + 16 * static_cast<double>(timeline.stageNames.size());

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << text::Tenths(width) << "\" height=\"" << text::Tenths(height)
      << "\" viewBox=\"0 0 " << text::Tenths(width) << " " << text::Tenths(height)
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg << "<text x=\"10\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" << EscapeMarkup(timeline.title) << "</text>\n";
  svg << "<text x=\"10\" y=\"44\" fill=\"#555555\">" << timeline.frames.size() << " frames at " << timeline.fps
      << " fps; coloured: lit</text>\n";

  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    const double y = kRowsTop + kPitch * static_cast<double>(row);
    svg << "<text x=\"10\" y=\"" << text::Tenths(y + 13) << "\">" << EscapeMarkup(timeline.rows[row]) << "</text>\n";
    svg << "<rect x=\"" << text::Tenths(kLeft) << "\" y=\"" << text::Tenths(y) << "\" width=\"" << text::Tenths(plotWidth)
        << "\" height=\"" << text::Tenths(kRowHeight) << "\" fill=\"#e6e6e6\"/>\n";
  }
  for (const LitRun& run : LitRuns(timeline)) {
    const double y = kRowsTop + kPitch * static_cast<double>(run.row);
    svg << "<rect x=\"" << text::Tenths(x(run.startMs)) << "\" y=\"" << text::Tenths(y) << "\" width=\""
        << text::Tenths(x(run.startMs + run.lengthMs) - x(run.startMs)) << "\" height=\"" << text::Tenths(kRowHeight)
        << "\" fill=\"" << LitColour(timeline.rows[run.row]) << "\"><title>" << EscapeMarkup(timeline.rows[run.row])
        << " lit " << run.startMs << " to " << run.startMs + run.lengthMs << " ms</title></rect>\n";
  }

  // Events: a dashed line through every row, labels on two lines so that close ones stay readable.
  double labelEnd[2] = {-1e9, -1e9};  // where the last label of each line ends
  for (const Timeline::Event& event : timeline.events) {
    if (event.frame >= timeline.frames.size()) continue;
    const double ex = x(timeline.frames[event.frame].ms);
    const int line = ex >= labelEnd[0] ? 0 : 1;
    const std::string label =
        std::string(EventLabel(event.kind)) + " " + std::to_string(timeline.frames[event.frame].ms);
    labelEnd[line] = ex + 10 + 7 * static_cast<double>(label.size());
    svg << "<line x1=\"" << text::Tenths(ex) << "\" y1=\"" << text::Tenths(kRowsTop - 18 + 14 * line - 10) << "\" x2=\""
        << text::Tenths(ex) << "\" y2=\"" << text::Tenths(rowsBottom) << "\" stroke=\"#000000\" stroke-dasharray=\"3,3\"/>\n";
    svg << "<text x=\"" << text::Tenths(ex + 3) << "\" y=\"" << text::Tenths(kRowsTop - 22 + 14 * line) << "\">"
        << label << "</text>\n";
  }

  svg << "<line x1=\"" << text::Tenths(kLeft) << "\" y1=\"" << text::Tenths(axisY) << "\" x2=\"" << text::Tenths(kLeft + plotWidth)
      << "\" y2=\"" << text::Tenths(axisY) << "\" stroke=\"#000000\"/>\n";
  const std::uint32_t step = TickStep(timeline.endMs);
  for (std::uint32_t ms = 0; ms <= timeline.endMs; ms += step) {
    svg << "<line x1=\"" << text::Tenths(x(ms)) << "\" y1=\"" << text::Tenths(axisY) << "\" x2=\"" << text::Tenths(x(ms))
        << "\" y2=\"" << text::Tenths(axisY + 5) << "\" stroke=\"#000000\"/>\n";
    svg << "<text x=\"" << text::Tenths(x(ms)) << "\" y=\"" << text::Tenths(axisY + 18) << "\" text-anchor=\"middle\">" << ms
        << "</text>\n";
  }
  svg << "<text x=\"10\" y=\"" << text::Tenths(axisY + 18) << "\">time (ms)</text>\n";
  double summaryY = axisY + 46;
  for (const std::string& part : SummaryParts(timeline)) {
    if (part.empty()) continue;
    svg << "<text x=\"10\" y=\"" << text::Tenths(summaryY) << "\" fill=\"#555555\">" << EscapeMarkup(part) << "</text>\n";
    summaryY += 16;
  }
  // Each stage with the times the drive stepped to it.
  for (std::size_t s = 0; s < timeline.stageNames.size(); ++s) {
    std::string from;
    for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
      const bool begins = timeline.frames[i].stage == s + 1 && (i == 0 || timeline.frames[i - 1].stage != s + 1);
      if (begins) from += (from.empty() ? "" : ", ") + std::to_string(timeline.frames[i].ms) + " ms";
    }
    svg << "<text x=\"10\" y=\"" << text::Tenths(summaryY) << "\" fill=\"#555555\">"
        << EscapeMarkup("stage " + std::to_string(s + 1) + ": " + timeline.stageNames[s] +
                        (from.empty() ? ", not reached" : ", from " + from))
        << "</text>\n";
    summaryY += 16;
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace preview
