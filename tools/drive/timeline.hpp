#pragma once
// What a preview drive saw: for every drawn frame, which light nodes were lit,
// plus the events the drive raised. Read back here as lit runs, lights-on/off
// transitions, stages, phase lengths and the summary in words; the picture
// layer draws it (picture/timeline_drawing.hpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drive {

enum class EventKind { KeyPress, SirenOn, SirenOff, StageKey, Reload };

const char* EventLabel(EventKind kind);  // "key", "siren on", "siren off", "stage key", "reload"
char EventMark(EventKind kind);          // 'K', 'S', 's', 'N', 'R'

struct Timeline {
  struct Frame {
    std::uint32_t ms = 0;   // host clock when drawn
    std::vector<bool> lit;  // one per row
    std::size_t stage = 0;  // the light stage running, from 1; 0 when the model has no stages
  };
  struct Event {
    std::size_t frame = 0;  // raised just before this frame was drawn
    EventKind kind = EventKind::KeyPress;
  };

  std::string title;
  std::vector<std::string> rows;  // node names
  unsigned fps = 60;
  std::vector<Frame> frames;
  std::uint32_t endMs = 0;  // host clock when the drive stopped; ends the last frame
  std::vector<Event> events;
  // The model runs patterns, whose dark phases are no switching off.
  bool patterned = false;
  // For a model with light stages, each stage's patterns in words, stage 1 first.
  std::vector<std::string> stageNames;

  // When frame `i` stops showing: the next frame's time, or the end.
  std::uint32_t FrameEndMs(std::size_t i) const;
  bool AnyLit(std::size_t frame) const;
  bool EventAt(std::size_t frame) const;
};

// One node lit in consecutive frames.
struct LitRun {
  std::size_t row = 0;
  std::size_t first = 0, last = 0;  // frames
  std::uint32_t startMs = 0, lengthMs = 0;
  // Neither cut by the drive's ends nor begun or ended by one of its events,
  // so its length is the phase's own.
  bool whole = false;
};

// Ordered by first frame, then row.
std::vector<LitRun> LitRuns(const Timeline& timeline);

struct Transition {
  std::size_t frame = 0;
  bool on = false;  // from all dark to something lit, or back
};
// For a patterned timeline only the drive's events switch: the frames from
// one event to the next count as on when any of them is lit.
std::vector<Transition> Transitions(const Timeline& timeline);

// Which light stage each frame runs, for a model with stages (none without):
// stage 1 from the start, and each stage key pressed while the lights are on
// (as Transitions sees them) steps to the next, after the last to the first.
void MarkStages(Timeline& timeline);

// Phase length of one node: the most common length of its whole runs.
struct PhaseLength {
  std::string node;
  std::uint32_t ms = 0;
  bool whole = false;  // false: the node was lit only in cut runs; ms is the longest of them
};
// Only nodes that were lit, in row order.
std::vector<PhaseLength> PhaseLengths(const Timeline& timeline);

// The summary's facts in words, in the three parts that a drawing may set
// on lines of their own.
struct SummaryParts {
  std::string counts;    // "frames drawn …, toggles accepted … (on at … ms, …)"
  std::string phases;    // "phases: " and each lit node's length, or "phases: none"
  std::string neverLit;  // "never lit: …", or "" when every row was lit
};
SummaryParts SummarizeTimeline(const Timeline& timeline);

// "frames drawn …, toggles accepted …, phases: …" on one line.
std::string Summary(const Timeline& timeline);

// When the drive stepped to `stage` (from 1): the time of each frame that
// begins a span of it, in order; none when it was never reached.
std::vector<std::uint32_t> StageStartsMs(const Timeline& timeline, std::size_t stage);

}  // namespace drive
