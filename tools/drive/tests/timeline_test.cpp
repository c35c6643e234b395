// Reading a timeline back (runs, transitions, stages, phase lengths, summary),
// on timelines made by hand. Its drawings are tested in picture/tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drive/tests/hand_timeline.hpp"
#include "drive/timeline.hpp"

namespace drive {
namespace {

TEST(Timeline, RunsAreWholeOnlyWhenNothingOfTheDriveCutThem) {
  // Each column is one frame, '#' lit and '.' dark, and lasts 10 ms by the values expected below:
  // a run from column 2 to 4 starts at 20 ms and is 30 ms long. Events are placed by column too.
  const Timeline timeline = HandTimeline({{"siren_l", "##...###...."},   //
                                          {"siren_c", "..###...##.#"},   //
                                          {"siren_r", "......###..."}},  //
                                         100, {{6, EventKind::KeyPress}, {10, EventKind::SirenOff}});
  struct Expected {
    std::size_t row, first, last;
    std::uint32_t startMs, lengthMs;
    bool whole;
    const char* why;
  };
  // Runs come in order of their first frame, not row by row. The key press at frame 6 falls inside
  // siren_l's run of 5 to 7, which stays whole, but siren_r lights on that very frame and so
  // counts as cut. siren_c's run of 8 to 9 stops right before the event at 10.
  const Expected expected[] = {
      {0, 0, 1, 0, 20, false, "lit when the drive began"},
      {1, 2, 4, 20, 30, true, "between two other runs"},
      {0, 5, 7, 50, 30, true, "an event inside the run does not cut it"},
      {2, 6, 8, 60, 30, false, "begun by an event"},
      {1, 8, 9, 80, 20, false, "ended by an event"},
      {1, 11, 11, 110, 10, false, "lit when the drive ended"},
  };
  const std::vector<LitRun> runs = LitRuns(timeline);
  // This has to stop the test on a mismatch, since the loop reads both lists with one index.
  ASSERT_EQ(runs.size(), std::size(expected));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(runs[i].row, e.row) << e.why;
    EXPECT_EQ(runs[i].first, e.first) << e.why;
    EXPECT_EQ(runs[i].last, e.last) << e.why;
    EXPECT_EQ(runs[i].startMs, e.startMs) << e.why;
    EXPECT_EQ(runs[i].lengthMs, e.lengthMs) << e.why;
    EXPECT_EQ(runs[i].whole, e.whole) << e.why;
  }

  // A transition concerns the lights together, not one node. From frame 0 to 9 some row is lit in
  // each column, frame 10 is dark in all three, and siren_c lights again at 11.
  const std::vector<Transition> transitions = Transitions(timeline);
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_TRUE(transitions[0].on && transitions[0].frame == 0);
  EXPECT_TRUE(!transitions[1].on && transitions[1].frame == 10);
  EXPECT_TRUE(transitions[2].on && transitions[2].frame == 11);
}

TEST(Timeline, PhaseLengthIsTheMostCommonWholeRun) {
  // Columns 1 to 13 are shared out between the two sirens without a gap, and the strobe lights
  // columns 0 and 15, so frame 14 is the one dark frame.
  const Timeline timeline = HandTimeline({{"siren_l", ".###..###...##.."},         // 30, 30, 20
                                          {"siren_r", "....##...###...."},         // 20, 30: a tie
                                          {"strobelight_l", "#..............#"},   // cut at both ends
                                          {"strobelight_r", "................"}},  //
                                         100);
  const std::vector<PhaseLength> lengths = PhaseLengths(timeline);
  // Four rows give three lengths: strobelight_r is never lit and has no entry.
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_EQ(lengths[0].node, "siren_l");
  EXPECT_EQ(lengths[0].ms, 30u);
  EXPECT_EQ(lengths[1].node, "siren_r");
  EXPECT_EQ(lengths[1].ms, 30u) << "a tie goes to the longer length";
  EXPECT_EQ(lengths[2].node, "strobelight_l");
  // Both its runs touch an end of the drive, so no whole run exists; the length falls back to the
  // cut ones and is marked as such.
  EXPECT_FALSE(lengths[2].whole);
  EXPECT_EQ(lengths[2].ms, 10u);

  // The toggles are read from the lit frames: on at frame 0, off at the dark frame 14 (140 ms), on
  // again at 15.
  EXPECT_EQ(Summary(timeline),
            "frames drawn 16, toggles accepted 3 (on at 0 ms, off at 140 ms, on at 150 ms), phases: siren_l 30 ms, "
            "siren_r 30 ms, strobelight_l 10 ms (cut short only); never lit: strobelight_r");
  // The parts that the SVG sets on lines of their own.
  const SummaryParts parts = SummarizeTimeline(timeline);
  // The summary above is these three parts, joined by a comma and then a semicolon.
  EXPECT_EQ(parts.counts, "frames drawn 16, toggles accepted 3 (on at 0 ms, off at 140 ms, on at 150 ms)");
  EXPECT_EQ(parts.phases, "phases: siren_l 30 ms, siren_r 30 ms, strobelight_l 10 ms (cut short only)");
  EXPECT_EQ(parts.neverLit, "never lit: strobelight_r");
}

TEST(Timeline, SummaryOfADarkDrive) {
  // A key press that lights nothing is no accepted toggle, so the count stays 0 despite the event.
  const Timeline timeline = HandTimeline({{"siren_l", "....."}}, 60, {{2, EventKind::KeyPress}});
  EXPECT_EQ(Summary(timeline), "frames drawn 5, toggles accepted 0, phases: none; never lit: siren_l");
}

// The stage each frame runs: a stage key counts only while the lights are
// on, as the drive's events and the lit frames show it, and wraps after the last.
TEST(Timeline, StagesStepOnlyWhileTheLightsAreOnAndWrap) {
  struct Case {
    const char* what;
    std::string lit;
    std::vector<Timeline::Event> events;
    std::size_t stages;
    std::string marks;  // the stage of each frame
  };
  const EventKind key = EventKind::KeyPress, stage = EventKind::StageKey;
  // In the first case the lights come on at frame 2; the stage keys at 4 and 6 step to 2 and 3,
  // and the one at 8 wraps to 1. In the second the presses at 1 and 8 fall while the lights are
  // off and are ignored. In the third, frame 4 is dark but lies between on and off, so the press
  // counts.
  const Case cases[] = {
      {"steps while on, wraps", "..##########..", {{2, key}, {4, stage}, {6, stage}, {8, stage}, {12, key}}, 3,
       "11112233111111"},
      {"a press while off does nothing; the stage stays over off and on",
       "..####....####", {{1, stage}, {2, key}, {4, stage}, {6, key}, {8, stage}, {10, key}}, 2,
       "11112222222222"},
      {"a dark phase of a pattern is still on", "..#..#..#.....", {{2, key}, {4, stage}, {9, key}}, 2,
       "11112222222222"},
      {"one stage: nothing marked", "..####........", {{2, key}, {4, stage}}, 0, "00000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Timeline timeline = HandTimeline({{"siren_l", c.lit}}, 100, c.events);
    timeline.patterned = true;
    // The names are all alike, since the test looks at stage numbers; with 0 stages the list is
    // empty and each frame keeps the mark 0.
    timeline.stageNames.resize(c.stages, "a stage");
    MarkStages(timeline);
    std::string marks;
    // One character per frame, which works while stage numbers have a single digit.
    for (const Timeline::Frame& frame : timeline.frames) marks += static_cast<char>('0' + frame.stage);
    EXPECT_EQ(marks, c.marks);
  }
}

// When the drive stepped to each stage: every frame that begins a span of it.
TEST(Timeline, StageStartsAreTheFramesBeginningASpan) {
  Timeline timeline = HandTimeline({{"siren_l", "########"}}, 100);
  const std::string marks = "11223311";
  // The marks are set by hand, so StageStartsMs is tested without relying on MarkStages.
  for (std::size_t i = 0; i < marks.size(); ++i) timeline.frames[i].stage = static_cast<std::size_t>(marks[i] - '0');
  // Stage 1 has two spans, beginning at frames 0 and 6, and gives both starts; the frames that
  // continue a span add nothing.
  EXPECT_EQ(StageStartsMs(timeline, 1), (std::vector<std::uint32_t>{0, 60}));
  EXPECT_EQ(StageStartsMs(timeline, 2), (std::vector<std::uint32_t>{20}));
  EXPECT_EQ(StageStartsMs(timeline, 3), (std::vector<std::uint32_t>{40}));
  EXPECT_TRUE(StageStartsMs(timeline, 4).empty()) << "never reached";
}

}  // namespace
}  // namespace drive
