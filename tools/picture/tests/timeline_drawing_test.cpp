// A timeline drawn as text and as SVG, on timelines made by hand: the blocks,
// marks and axis of the text; the names, lit cells, events, axis, summary and
// stages of the SVG; and the colour each node shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/tests/hand_timeline.hpp"
#include "picture/timeline_drawing.hpp"

namespace picture {
namespace {

TEST(TimelineDrawing, TextWrapsIntoBlocksWithEventsAndTimeAxis) {
  const drive::Timeline timeline = drive::HandTimeline(
      {{"siren_l", ".##.........##"},  //
       {"siren_r", "....##........"}},
      100, {{1, drive::EventKind::KeyPress}, {3, drive::EventKind::SirenOn}, {3, drive::EventKind::SirenOff}});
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
TEST(TimelineDrawing, AReloadIsMarkedAndNamed) {
  const drive::Timeline timeline = drive::HandTimeline(
      {{"siren_l", ".##.##"}}, 100, {{1, drive::EventKind::KeyPress}, {4, drive::EventKind::Reload}});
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

TEST(TimelineDrawing, SvgShowsNamesLitCellsEventsAndAxis) {
  drive::Timeline timeline =
      drive::HandTimeline({{"siren_l", std::string(20, '.') + std::string(10, '#') + std::string(70, '.')},
                           {"strobelight_r", std::string(50, '.') + "#.#" + std::string(47, '.')}},
                          100, {{20, drive::EventKind::KeyPress}, {60, drive::EventKind::SirenOn}});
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
  // The summary's parts, each on a line of its own.
  const drive::SummaryParts summary = drive::SummarizeTimeline(timeline);
  for (const std::string& part : {summary.counts, summary.phases}) {
    EXPECT_NE(svg.find(">" + part + "</text>"), std::string::npos) << part;
  }
  EXPECT_EQ(summary.neverLit, "");
}

// Each stage of a staged drive on a line of its own, with the times the drive
// stepped to it; the stage row of the text shows which one each frame ran.
TEST(TimelineDrawing, StagesAreListedWithWhenTheyRan) {
  drive::Timeline timeline = drive::HandTimeline({{"siren_l", "..######.."}}, 100, {{2, drive::EventKind::KeyPress}});
  timeline.stageNames = {"siren pattern l100", "siren pattern r100", "siren pattern c100"};
  const std::string marks = "1111221111";
  for (std::size_t i = 0; i < marks.size(); ++i) timeline.frames[i].stage = static_cast<std::size_t>(marks[i] - '0');

  const std::string svg = RenderSvg(timeline);
  EXPECT_NE(svg.find(">stage 1: siren pattern l100, from 0 ms, 60 ms</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">stage 2: siren pattern r100, from 40 ms</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">stage 3: siren pattern c100, not reached</text>"), std::string::npos) << svg;

  const std::string text = RenderText(timeline, 10);
  EXPECT_NE(text.find("N stage key, "), std::string::npos) << text;
  EXPECT_NE(text.find("\nstage 2: siren pattern r100\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nstage    1111221111\n"), std::string::npos) << text;
}

// Both names of a siren position show its colour, and the two strobes differ
// from each other and from the sirens, so that each alternation shows.
TEST(TimelineDrawing, NodeColoursFollowThePositions) {
  struct Case {
    const char* node;
    const char* colour;
  };
  const Case cases[] = {
      {"siren_l", "#d32f2f"},       {"siren1_l", "#d32f2f"},      {"siren_c", "#f9a825"},
      {"siren1_c", "#f9a825"},      {"siren_r", "#1565c0"},       {"siren1_r", "#1565c0"},
      {"strobelight_l", "#8e24aa"}, {"strobelight_r", "#00897b"},
  };
  for (const Case& c : cases) EXPECT_STREQ(NodeColour(c.node), c.colour) << c.node;
}

}  // namespace
}  // namespace picture
