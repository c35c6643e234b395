// Reading a timeline back (runs, transitions, phase lengths, summary) and
// drawing it, on timelines made by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drive/timeline.hpp"

namespace preview {
namespace {

// One picture per row, '#' lit and '.' dark, one character per frame.
Timeline Make(const std::vector<std::pair<std::string, std::string>>& rows, unsigned fps,
              const std::vector<Timeline::Event>& events = {}) {
  Timeline timeline;
  timeline.title = "car.txt";
  timeline.fps = fps;
  const std::size_t frames = rows.front().second.size();
  for (std::size_t i = 0; i < frames; ++i) {
    Timeline::Frame frame;
    frame.ms = static_cast<std::uint32_t>(i * 1000 / fps);
    for (const auto& row : rows) frame.lit.push_back(row.second.at(i) == '#');
    timeline.frames.push_back(frame);
  }
  for (const auto& row : rows) timeline.rows.push_back(row.first);
  timeline.endMs = static_cast<std::uint32_t>(frames * 1000 / fps);
  timeline.events = events;
  return timeline;
}

TEST(Timeline, RunsAreWholeOnlyWhenNothingOfTheDriveCutThem) {
  const Timeline timeline = Make({{"siren_l", "##...###...."},   //
                                  {"siren_c", "..###...##.#"},   //
                                  {"siren_r", "......###..."}},  //
                                 100, {{6, EventKind::KeyPress}, {10, EventKind::SirenOff}});
  struct Expected {
    std::size_t row, first, last;
    std::uint32_t startMs, lengthMs;
    bool whole;
    const char* why;
  };
  const Expected expected[] = {
      {0, 0, 1, 0, 20, false, "lit when the drive began"},
      {1, 2, 4, 20, 30, true, "between two other runs"},
      {0, 5, 7, 50, 30, true, "an event inside the run does not cut it"},
      {2, 6, 8, 60, 30, false, "begun by an event"},
      {1, 8, 9, 80, 20, false, "ended by an event"},
      {1, 11, 11, 110, 10, false, "lit when the drive ended"},
  };
  const std::vector<LitRun> runs = LitRuns(timeline);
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

  const std::vector<Transition> transitions = Transitions(timeline);
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_TRUE(transitions[0].on && transitions[0].frame == 0);
  EXPECT_TRUE(!transitions[1].on && transitions[1].frame == 10);
  EXPECT_TRUE(transitions[2].on && transitions[2].frame == 11);
}

TEST(Timeline, PhaseLengthIsTheMostCommonWholeRun) {
  const Timeline timeline = Make({{"siren_l", ".###..###...##.."},         // 30, 30, 20
                                  {"siren_r", "....##...###...."},         // 20, 30: a tie
                                  {"strobelight_l", "#..............#"},   // cut at both ends
                                  {"strobelight_r", "................"}},  //
                                 100);
  const std::vector<PhaseLength> lengths = PhaseLengths(timeline);
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_EQ(lengths[0].node, "siren_l");
  EXPECT_EQ(lengths[0].ms, 30u);
  EXPECT_EQ(lengths[1].node, "siren_r");
  EXPECT_EQ(lengths[1].ms, 30u) << "a tie goes to the longer length";
  EXPECT_EQ(lengths[2].node, "strobelight_l");
  EXPECT_FALSE(lengths[2].whole);
  EXPECT_EQ(lengths[2].ms, 10u);

  EXPECT_EQ(Summary(timeline),
            "frames drawn 16, toggles accepted 3 (on at 0 ms, off at 140 ms, on at 150 ms), phases: siren_l 30 ms, "
            "siren_r 30 ms, strobelight_l 10 ms (cut short only); never lit: strobelight_r");
}

TEST(Timeline, SummaryOfADarkDrive) {
  const Timeline timeline = Make({{"siren_l", "....."}}, 60, {{2, EventKind::KeyPress}});
  EXPECT_EQ(Summary(timeline), "frames drawn 5, toggles accepted 0, phases: none; never lit: siren_l");
}

TEST(Timeline, TextWrapsIntoBlocksWithEventsAndTimeAxis) {
  const Timeline timeline = Make({{"siren_l", ".##.........##"},  //
                                  {"siren_r", "....##........"}},
                                 100, {{1, EventKind::KeyPress}, {3, EventKind::SirenOn}, {3, EventKind::SirenOff}});
  EXPECT_EQ(RenderText(timeline, 10),
            "car.txt, 100 fps: one column per frame, # lit, . dark; events: K key, S siren on, s siren off, "
            "* several\n"
            "\n"
            "events    K *\n"
            "siren_l  .##.......\n"
            "siren_r  ....##....\n"
            "         |\n"
            "ms       0\n"
            "\n"
            "events\n"
            "siren_l  ..##\n"
            "siren_r  ....\n"
            "         |\n"
            "ms       100\n");
}

// A reload is marked R, and named in the legend only when the drive has one.
TEST(Timeline, AReloadIsMarkedAndNamed) {
  const Timeline timeline = Make({{"siren_l", ".##.##"}}, 100, {{1, EventKind::KeyPress}, {4, EventKind::Reload}});
  EXPECT_EQ(RenderText(timeline, 10),
            "car.txt, 100 fps: one column per frame, # lit, . dark; events: K key, S siren on, s siren off, "
            "R reload key, * several\n"
            "\n"
            "events    K  R\n"
            "siren_l  .##.##\n"
            "         |\n"
            "ms       0\n");
  EXPECT_NE(RenderSvg(timeline).find(">reload 40</text>"), std::string::npos);
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Timeline, SvgShowsNamesLitCellsEventsAndAxis) {
  Timeline timeline = Make({{"siren_l", std::string(20, '.') + std::string(10, '#') + std::string(70, '.')},
                            {"strobelight_r", std::string(50, '.') + "#.#" + std::string(47, '.')}},
                           100, {{20, EventKind::KeyPress}, {60, EventKind::SirenOn}});
  timeline.title = "cars <&> trucks";
  const std::string svg = RenderSvg(timeline);

  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_EQ(Count(svg, "</svg>"), 1);
  EXPECT_NE(svg.find(">cars &lt;&amp;&gt; trucks</text>"), std::string::npos);
  EXPECT_EQ(svg.find("<&>"), std::string::npos);
  EXPECT_NE(svg.find(">siren_l</text>"), std::string::npos);
  EXPECT_NE(svg.find(">strobelight_r</text>"), std::string::npos);
  // One coloured cell per run, each telling its span.
  EXPECT_EQ(Count(svg, "<title>"), 3);
  EXPECT_NE(svg.find("<title>siren_l lit 200 to 300 ms</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>strobelight_r lit 500 to 510 ms</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>strobelight_r lit 520 to 530 ms</title>"), std::string::npos);
  EXPECT_NE(svg.find(">key 200</text>"), std::string::npos);
  EXPECT_NE(svg.find(">siren on 600</text>"), std::string::npos);
  EXPECT_EQ(Count(svg, "stroke-dasharray"), 2);
  EXPECT_NE(svg.find(">0</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">time (ms)</text>"), std::string::npos);
  EXPECT_NE(svg.find(Summary(timeline).substr(0, 20)), std::string::npos);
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
    Timeline timeline = Make({{"siren_l", c.lit}}, 100, c.events);
    timeline.patterned = true;
    timeline.stageNames.resize(c.stages, "a stage");
    MarkStages(timeline);
    std::string marks;
    for (const Timeline::Frame& frame : timeline.frames) marks += static_cast<char>('0' + frame.stage);
    EXPECT_EQ(marks, c.marks);
  }
}

}  // namespace
}  // namespace preview
