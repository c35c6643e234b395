/*
 * Turns a Timeline's recorded frames and events into readings of when the lights were on. LitRuns
 * joins each row's consecutive lit frames, and PhaseLengths picks a typical length from them.
 * Transitions reduces whole frames to on/off changes, which MarkStages replays to number the
 * frames' stages. The summary is worded from transitions and phase lengths. StageStartsMs reads
 * the stage numbers, so they have to be set before it is called.
 */
#include "drive/timeline.hpp"

#include <algorithm>
#include <map>

namespace drive {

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
      // With frames at 0, 16, 32 and 48 ms and a row lit in frames 1 and 2, the run starts at 16,
      // ends when frame 3 is drawn, and is 32 ms long.
      run.startMs = timeline.frames[run.first].ms;
      run.lengthMs = timeline.FrameEndMs(run.last) - run.startMs;
      // An event on the first lit frame, or on the first dark one after the run, may have caused
      // that edge. Events inside the run don't matter.
      run.whole = run.first > 0 && run.last + 1 < count && !timeline.EventAt(run.first) &&
                  !timeline.EventAt(run.last + 1);
      runs.push_back(run);
      ++i;
    }
  }
  // Runs were collected row by row, so a stable sort keeps row order among those beginning on the
  // same frame.
  std::stable_sort(runs.begin(), runs.end(), [](const LitRun& a, const LitRun& b) { return a.first < b.first; });
  return runs;
}

std::vector<Transition> Transitions(const Timeline& timeline) {
  std::vector<Transition> transitions;
  bool before = false;  // the drive starts with everything dark
  if (timeline.patterned) {
    // Cuts the drive at 0, at each event and at the end: events at frames 5 and 9 of 12 give the
    // spans 0-4, 5-8 and 9-11. Dropping duplicates merges events on one frame.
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
  // With fewer than two names there is no other stage to step to, and the frames keep the stage
  // they have.
  if (count < 2) return;
  const std::vector<Transition> transitions = Transitions(timeline);
  std::size_t stage = 1, next = 0;
  bool on = false;
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    // Transitions due by this frame are applied before its events, so a stage key on the very
    // frame the lights come on already counts.
    for (; next < transitions.size() && transitions[next].frame <= i; ++next) on = transitions[next].on;
    for (const Timeline::Event& event : timeline.events) {
      // With 3 stages, the step after 3 is 3 % 3 + 1 = 1. Two keys on one frame step twice.
      if (event.frame == i && event.kind == EventKind::StageKey && on) stage = stage % count + 1;
    }
    timeline.frames[i].stage = stage;
  }
}

std::vector<PhaseLength> PhaseLengths(const Timeline& timeline) {
  const std::vector<LitRun> runs = LitRuns(timeline);
  std::vector<PhaseLength> lengths;
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    // Whole runs are tallied by exact length, so 100 and 101 ms count apart.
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
    // The map goes from short to long, so 100 ms twice and 116 ms twice give 116. Without whole
    // runs the loop does nothing and the longest cut run stays.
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

SummaryParts SummarizeTimeline(const Timeline& timeline) {
  SummaryParts parts;
  parts.counts = "frames drawn " + std::to_string(timeline.frames.size());
  const std::vector<Transition> transitions = Transitions(timeline);
  parts.counts += ", toggles accepted " + std::to_string(transitions.size());
  for (std::size_t i = 0; i < transitions.size(); ++i) {
    parts.counts += std::string(i > 0 ? ", " : " (") + (transitions[i].on ? "on" : "off") + " at " +
                    std::to_string(timeline.frames[transitions[i].frame].ms) + " ms";
  }
  if (!transitions.empty()) parts.counts += ")";

  parts.phases = "phases:";
  const std::vector<PhaseLength> lengths = PhaseLengths(timeline);
  if (lengths.empty()) parts.phases += " none";
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    parts.phases += (i > 0 ? ", " : " ") + lengths[i].node + " " + std::to_string(lengths[i].ms) + " ms";
    if (!lengths[i].whole) parts.phases += " (cut short only)";
  }

  for (const std::string& row : timeline.rows) {
    // Rows are matched by name, so of two rows sharing a name neither is listed once one was lit.
    if (std::none_of(lengths.begin(), lengths.end(), [&row](const PhaseLength& l) { return l.node == row; })) {
      parts.neverLit += (parts.neverLit.empty() ? "never lit: " : ", ") + row;
    }
  }
  return parts;
}

std::string Summary(const Timeline& timeline) {
  const SummaryParts parts = SummarizeTimeline(timeline);
  return parts.counts + ", " + parts.phases + (parts.neverLit.empty() ? "" : "; " + parts.neverLit);
}

std::vector<std::uint32_t> StageStartsMs(const Timeline& timeline, std::size_t stage) {
  std::vector<std::uint32_t> starts;
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    // Stages 1, 1, 2, 1 at 0, 16, 32 and 48 ms give 0 and 48 for stage 1.
    const bool begins = timeline.frames[i].stage == stage && (i == 0 || timeline.frames[i - 1].stage != stage);
    if (begins) starts.push_back(timeline.frames[i].ms);
  }
  return starts;
}

}  // namespace drive
