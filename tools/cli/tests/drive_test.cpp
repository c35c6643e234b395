// The drive against the real plugin: which nodes it saw lit, frame by frame,
// for the sample model and for models that lack a node or a texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#include "disk/disk.hpp"
#include "drive/drive.hpp"
#include "drive/tests/lit_runs.hpp"
#include "cli/program.hpp"
#include "picture/timeline_drawing.hpp"

namespace cli {
namespace {

// The drive's data a page carries (kDriveData: gzipped, in base64), opened;
// "" where the page has none.
std::string DriveDataOf(const std::string& html) {
  const std::string head = "const kDriveData = \"";
  const std::size_t at = html.find(head), end = at == std::string::npos ? at : html.find('"', at + head.size());
  if (end == std::string::npos) return "";
  std::string gzipped;
  // Each character adds six low bits and a byte leaves once eight are waiting, so four characters
  // give three bytes: the waiting bits go 6, 12 to 4, 10 to 2, 8 to 0. Used bits are not cleared;
  // the mask hides them until they fall off the top of the unsigned group.
  std::uint32_t group = 0;
  int bits = 0;
  for (std::size_t i = at + head.size(); i < end && html[i] != '='; ++i) {
    const std::size_t digit =
        std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(html[i]);
    group = (group << 6) | static_cast<std::uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      gzipped += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  std::string out(1 << 16, '\0');
  z_stream stream{};
  // 15 is zlib's largest window, and the added 16 makes it expect a gzip header and trailer
  // instead of zlib's own.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "";
  stream.next_in = reinterpret_cast<Bytef*>(gzipped.data());
  stream.avail_in = static_cast<uInt>(gzipped.size());
  int status = Z_OK;
  // Data that stops early cannot loop for ever: with no input left and nothing more to write,
  // inflate returns Z_BUF_ERROR, which ends the loop as any other error does.
  while (status == Z_OK) {
    if (stream.total_out == out.size()) out.resize(out.size() * 2);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
  }
  out.resize(stream.total_out);
  inflateEnd(&stream);
  // Z_STREAM_END comes after the gzip trailer's checksum and length have matched, so a part of the
  // data is not handed back as if it were the whole.
  return status == Z_STREAM_END ? out : "";
}

// An empty model text stands for the sample model. The key, frame rate and model index keep
// DriveSettings' own defaults unless a test sets them afterwards.
drive::DriveSettings Settings(const std::string& model, std::uint32_t ms,
                              const std::vector<drive::ScriptEvent>& script) {
  drive::DriveSettings settings;
  settings.plugin = KESTRUNE_PLUGIN;
  settings.model = model.empty() ? drive::SampleModel() : drive::ParseModelDescription(model, "test.txt");
  settings.ms = ms;
  settings.script = script;
  return settings;
}

// Both name families are asked for together, so that a node lit from the wrong family shows up as
// an extra run and fails the comparison instead of going unseen.
const std::vector<std::string> kSiren{"siren_l", "siren_c", "siren_r", "siren1_l", "siren1_c", "siren1_r"};
const std::vector<std::string> kStrobe{"strobelight_l", "strobelight_r"};

constexpr const char* kTextures = "texture vehiclespclights\ntexture vehiclespclights_on\n";

// One key press at 200 ms, then 800 ms of lights: at 60 frames a second the
// frames fall on 200, 216, 233, ... and every 150 ms and 100 ms step lands on one.
const std::vector<drive::ScriptEvent> kKeyAt200{{200, drive::EventKind::KeyPress}};

// A Lit is a node's name, the ms at which it lights and how long it stays lit. Phases are whole
// numbers of frames: 150 ms is 9 and 100 ms is 6. The end of the drive at 1000 ms cuts the last
// run of each list: 966 + 34 and 916 + 84.
TEST(Drive, SampleSirenCyclesLeftCentreRightAndStrobesAlternate) {
  drive::DriveSettings settings = Settings("", 1000, kKeyAt200);
  settings.key = 0x71;  // not the default: the key written to the settings is the one pressed
  const drive::Timeline timeline = drive::Drive(settings);

  // The first lit drawing lights the left node and already steps on: the step
  // times start at 0. "siren_*" is found first, so "siren1_*" never lights.
  EXPECT_EQ(drive::RunsOf(timeline, kSiren, 0, 1000), (std::vector<drive::Lit>{{"siren_l", 200, 16},
                                                                               {"siren_c", 216, 150},
                                                                               {"siren_r", 366, 150},
                                                                               {"siren_l", 516, 150},
                                                                               {"siren_c", 666, 150},
                                                                               {"siren_r", 816, 150},
                                                                               {"siren_l", 966, 34}}));
  EXPECT_EQ(drive::RunsOf(timeline, kStrobe, 0, 1000), (std::vector<drive::Lit>{{"strobelight_l", 200, 16},
                                                                                {"strobelight_r", 216, 100},
                                                                                {"strobelight_l", 316, 100},
                                                                                {"strobelight_r", 416, 100},
                                                                                {"strobelight_l", 516, 100},
                                                                                {"strobelight_r", 616, 100},
                                                                                {"strobelight_l", 716, 100},
                                                                                {"strobelight_r", 816, 100},
                                                                                {"strobelight_l", 916, 84}}));
}

TEST(Drive, DefaultDriveSwitchesByKeyAndByTheHostSiren) {
  const drive::Timeline timeline = drive::Drive(Settings("", 3600, drive::DefaultScript(3600)));
  ASSERT_EQ(timeline.frames.size(), 216u);

  // Key on at 600; the host siren at 1200 takes over and its end at 1800
  // switches off; the key at 2400 switches on and at 3000 off.
  std::vector<std::pair<std::uint32_t, bool>> switches;
  // Transitions gives frame indices, turned into ms here. The takeover at 1200 is missing from the
  // expected list because the lights are already on then.
  for (const drive::Transition& t : drive::Transitions(timeline))
    switches.emplace_back(timeline.frames[t.frame].ms, t.on);
  EXPECT_EQ(switches, (std::vector<std::pair<std::uint32_t, bool>>{{600, true}, {1800, false}, {2400, true}, {3000, false}}));

  // Taking over restarts both cycles at the left, cutting the centre phase short.
  EXPECT_EQ(drive::RunsOf(timeline, kSiren, 1000, 1300),
            (std::vector<drive::Lit>{{"siren_c", 1066, 134}, {"siren_l", 1200, 16}, {"siren_c", 1216, 150}}));
  // RunsOf picks the runs that start inside the window and gives their whole length: the
  // strobelight_r run that ends at 1116 is left out, and siren_c above keeps its 150 ms past 1300.
  // The restart at 1200 does not show here, since strobelight_l is lit from 1116: those 84 ms and
  // the restart's 16 join into one run of 100.
  EXPECT_EQ(drive::RunsOf(timeline, kStrobe, 1100, 1300),
            (std::vector<drive::Lit>{{"strobelight_l", 1116, 100}, {"strobelight_r", 1216, 100}}));

  // The phase lengths are the cycle's regular ones: neither the 16 ms first runs nor the 134 ms
  // run cut at 1200 appears. The takeover is not counted as a toggle.
  EXPECT_EQ(drive::Summary(timeline),
            "frames drawn 216, toggles accepted 4 (on at 600 ms, off at 1800 ms, on at 2400 ms, off at 3000 ms), "
            "phases: siren_l 150 ms, siren_c 150 ms, siren_r 150 ms, strobelight_l 100 ms, strobelight_r 100 ms; "
            "never lit: siren1_l, siren1_c, siren1_r");
}

struct ModelCase {
  const char* what;
  std::string model;
  std::vector<drive::Lit> siren;  // siren runs after the key press at 200 ms
};

// The phases go left, centre, right and back. A missing centre is passed over, while a missing
// right holds the cycle where it is. In the mixed case siren1_c takes 100 ms between two phases of
// 150, so one round is 400 ms: siren_l returns at 466 and again at 866, where the end of the drive
// leaves it 134.
TEST(Drive, SirenCycleFollowsTheNodesTheModelHas) {
  const ModelCase cases[] = {
      {"no centre node: left and right alternate",
       std::string("node siren_l\nnode siren_r\n") + kTextures,
       {{"siren_l", 200, 16},
        {"siren_r", 216, 150},
        {"siren_l", 366, 150},
        {"siren_r", 516, 150},
        {"siren_l", 666, 150},
        {"siren_r", 816, 150},
        {"siren_l", 966, 34}}},
      {"no right node: stalls at the right phase, nothing more lights",
       std::string("node siren_l\nnode siren_c\nnode strobelight_l\nnode strobelight_r\n") + kTextures,
       {{"siren_l", 200, 16}, {"siren_c", 216, 150}}},
      {"siren1 names: 100 ms phases",
       std::string("node siren1_l\nnode siren1_c\nnode siren1_r\n") + kTextures,
       {{"siren1_l", 200, 16},
        {"siren1_c", 216, 100},
        {"siren1_r", 316, 100},
        {"siren1_l", 416, 100},
        {"siren1_c", 516, 100},
        {"siren1_r", 616, 100},
        {"siren1_l", 716, 100},
        {"siren1_c", 816, 100},
        {"siren1_r", 916, 84}}},
      {"names mixed: each phase's own name sets its length",
       std::string("node siren_l\nnode siren1_c\nnode siren_r\n") + kTextures,
       {{"siren_l", 200, 16},
        {"siren1_c", 216, 100},
        {"siren_r", 316, 150},
        {"siren_l", 466, 150},
        {"siren1_c", 616, 100},
        {"siren_r", 716, 150},
        {"siren_l", 866, 134}}},
  };
  for (const ModelCase& c : cases) {
    const drive::Timeline timeline = drive::Drive(Settings(c.model, 1000, kKeyAt200));
    EXPECT_EQ(drive::RunsOf(timeline, kSiren, 0, 1000), c.siren) << c.what;
  }
}

TEST(Drive, StalledSirenLeavesTheStrobesRunning) {
  const drive::Timeline timeline = drive::Drive(
      Settings(std::string("node siren_l\nnode siren_c\nnode strobelight_l\nnode strobelight_r\n") + kTextures, 1000,
               kKeyAt200));
  const std::vector<drive::Lit> strobes = drive::RunsOf(timeline, kStrobe, 0, 1000);
  // Nine runs are the 16 ms one at 200 and eight that start 100 ms apart from 216 to 916, the same
  // as in the sample model, whose siren does not stall.
  ASSERT_EQ(strobes.size(), 9u);
  EXPECT_EQ(strobes.back(), (drive::Lit{"strobelight_l", 916, 84}));
  EXPECT_EQ(drive::Transitions(timeline).size(), 1u) << "the lights stay on while the siren stalls";
}

TEST(Drive, ModelWithoutBothTexturesNeverLights) {
  const char* const cases[] = {"texture vehiclespclights_on\n", "texture vehiclespclights\n", ""};
  std::string nodes;
  // Every name that LightNodeNames gives is in the model, so a dark drive comes from the textures
  // and not from a missing node.
  for (const std::string& node : drive::LightNodeNames()) nodes += "node " + node + "\n";
  for (const char* textures : cases) {
    const drive::Timeline timeline = drive::Drive(Settings(nodes + textures, 3600, drive::DefaultScript(3600)));
    // The frames are counted first: a timeline without frames would have no lit runs either, and
    // the check below would prove nothing.
    ASSERT_EQ(timeline.frames.size(), 216u);
    EXPECT_TRUE(drive::LitRuns(timeline).empty()) << "textures: " << textures;
  }
}

// The program on described models: a car that lights is driven and gets its
// page; one that cannot gets one verdict, no drive, and the page of where its
// nodes are.
TEST(Drive, ProgramWritesThePageAndSkipsTheDriveOfACarThatNeverLights) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(testing::TempDir()) / "kestrune-preview-program-test";
  fs::create_directories(folder);
  struct Case {
    const char* file;
    std::string text;
    std::vector<std::string> out;     // each appears in the standard output
    std::vector<std::string> absent;  // none does
  };
  // lit.txt lacks a centre node, which the siren cycle passes over, so it is driven. dark.txt has
  // both textures, but neither cycle has the left node it begins with.
  const Case cases[] = {
      {"lit.txt", std::string("node siren_l\nnode siren_r 0.5 0 1.2\n") + kTextures,
       {"Kestrune preview: lit.txt,", "phases: siren_l 150 ms, siren_r 150 ms", "lit.html\n"},
       {"verdict:"}},
      {"dark.txt", "node siren_c\nnode strobelight_r\n" + std::string(kTextures),
       {"light nodes found: siren_c, strobelight_r\nverdict: neither cycle can start",
        "no drive: nothing on this car would light\n", "dark.html\n"},
       {"Kestrune preview:", "phases:"}},
  };
  Options defaults;
  defaults.plugin = KESTRUNE_PLUGIN;
  defaults.svg = (folder / "preview.svg").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path model = folder / c.file;
    std::ofstream(model, std::ios::binary) << c.text;
    std::ostringstream out, err;
    // drive::Drive is handed in as the function that drives, so lit.txt goes through the real
    // plugin. Status 0 is expected for the dark car as well: finding that nothing lights is a
    // result, not a failure.
    ASSERT_EQ(RunPreview({"--model", model.string()}, defaults, out, err, drive::Drive), 0) << err.str();
    for (const std::string& text : c.out) EXPECT_NE(out.str().find(text), std::string::npos) << out.str();
    for (const std::string& text : c.absent) EXPECT_EQ(out.str().find(text), std::string::npos) << out.str();
    const fs::path page = fs::path(model).replace_extension(".html");
    // DriveDataOf gives "" when the data is absent or does not unpack, and the search below then
    // fails. The dark car has to pass too, its nodes being placed without a drive.
    const std::string data = DriveDataOf(disk::ReadWholeFile(page.string()).bytes);
    EXPECT_NE(data.find("\"name\":\"siren_"), std::string::npos) << "the page places the nodes";
  }
  fs::remove_all(folder);
}

TEST(Drive, MissingPluginIsReportedByName) {
  drive::DriveSettings settings = Settings("", 100, {});
  settings.plugin = "no-such-folder/Kestrune.so";
  try {
    drive::Drive(settings);
    ADD_FAILURE() << "drove without a plugin";
  } catch (const drive::DriveError& e) {
    // rfind from position 0 tests for a prefix; the reason after the last colon is left open.
    EXPECT_EQ(std::string(e.what()).rfind("cannot copy the plugin no-such-folder/Kestrune.so: ", 0), 0u) << e.what();
  }
}

// A letter with a number lights that side for so many ms, and a negative number is a dark phase.
// The siren's round is 4 * (80 + 40) = 480 ms, so the run at 200 comes again at 680. Unlike the
// built-in cycle, the first phase has its full length, 80 ms, and not a single frame.
TEST(Drive, ADescribedPatternRunsInThePluginAndItsDarkPhasesSwitchNothingOff) {
  drive::DriveSettings settings =
      Settings(std::string("node siren_l\nnode siren_r\nnode strobelight_l\n") + kTextures +
                   "siren-pattern l80 -40 l80 -40 r80 -40 r80 -40\nstrobe-pattern l50 -50\n",
               1000, kKeyAt200);
  settings.fps = 100;  // 10 ms frames: every phase boundary lands on one
  settings.modelIndex = 596;
  const drive::Timeline timeline = drive::Drive(settings);
  EXPECT_EQ(drive::RunsOf(timeline, kSiren, 0, 1000), (std::vector<drive::Lit>{{"siren_l", 200, 80},
                                                                               {"siren_l", 320, 80},
                                                                               {"siren_r", 440, 80},
                                                                               {"siren_r", 560, 80},
                                                                               {"siren_l", 680, 80},
                                                                               {"siren_l", 800, 80},
                                                                               {"siren_r", 920, 80}}));
  // The strobe's round is 100 ms, so a third run starts at 400; the window's end is exclusive and
  // leaves it out.
  EXPECT_EQ(drive::RunsOf(timeline, kStrobe, 0, 400),
            (std::vector<drive::Lit>{{"strobelight_l", 200, 50}, {"strobelight_l", 300, 50}}));
  EXPECT_EQ(drive::Summary(timeline),
            "frames drawn 100, toggles accepted 1 (on at 200 ms), phases: siren_l 80 ms, siren_r 80 ms, "
            "strobelight_l 50 ms");
}

// A described model with three stages, each holding one siren node lit: the
// default drive steps through them with the stage key, and the stage the
// timeline marks in each frame is the one the plugin shows.
TEST(Drive, TheDefaultDriveStepsThroughAModelsStages) {
  // Each pattern is one phase of 10000 ms, longer than the whole drive, so the lit node changes
  // with the stage and not because a pattern runs on to its next phase.
  drive::DriveSettings settings = Settings(std::string("node siren_l\nnode siren_c\nnode siren_r\n") + kTextures +
                                               "siren-pattern l10000\nsiren-pattern2 c10000\nsiren-pattern3 r10000\n",
                                           3600, drive::DefaultScript(3600, true));
  settings.fps = 100;
  settings.modelIndex = 596;
  const drive::Timeline timeline = drive::Drive(settings);
  ASSERT_EQ(timeline.stageNames, (std::vector<std::string>{"siren pattern l10000, default strobes",
                                                           "siren pattern c10000, default strobes",
                                                           "siren pattern r10000, default strobes"}));
  // Stage presses at 900, 1500 and 2700 ms; the lights are off from 1800 to 2400 ms.
  std::vector<std::pair<std::uint32_t, std::size_t>> changes;
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    if (i == 0 || timeline.frames[i].stage != timeline.frames[i - 1].stage) {
      changes.emplace_back(timeline.frames[i].ms, timeline.frames[i].stage);
    }
  }
  // Stages count from 1, and the third press wraps from 3 to 1. Stage 3 is kept while the lights
  // are off from 1800 to 2400 ms: switching does not reset it.
  EXPECT_EQ(changes, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0, 1}, {900, 2}, {1500, 3}, {2700, 1}}));
  // Index 0 is a filler, so that a stage number can be used as the index directly.
  const std::vector<std::string> stageNode{"", "siren_l", "siren_c", "siren_r"};
  std::size_t lit = 0;
  for (std::size_t i = 0; i < timeline.frames.size(); ++i) {
    for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
      if (!timeline.frames[i].lit[row] || timeline.rows[row].rfind("siren", 0) != 0) continue;
      ++lit;
      EXPECT_EQ(timeline.rows[row], stageNode[timeline.frames[i].stage]) << timeline.frames[i].ms << " ms";
    }
  }
  // Without this the loop above would pass on a drive that lit nothing. At 10 ms a frame, 150
  // frames are 1.5 s of light.
  EXPECT_GT(lit, 150u);
  const std::string text = picture::RenderText(timeline);
  EXPECT_NE(text.find("stage 2: siren pattern c10000, default strobes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nstage    1111111111"), std::string::npos) << text;
}

}  // namespace
}  // namespace cli
