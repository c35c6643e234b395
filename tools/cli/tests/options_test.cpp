// The drive program's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.hpp"

namespace cli {
namespace {

// Checks how a list of arguments becomes an Options value on top of given defaults, and which
// lists are refused. Accepted input is compared field by field; refused input has to raise
// UsageError with the exact message, so a change of wording in the parser has to be made here too.
// The refusals cover single values (range, form, empty names) as well as options that need or
// exclude each other. No file is opened by these tests: the names are plain text to the parser.
struct GoodCase {
  std::vector<std::string> arguments;
  std::uint32_t ms;
  unsigned fps;
  int key;
  const char* model;
  const char* svg;
};

// Each row gives all five values, so an option that disturbed another one's default would be
// noticed.
TEST(Options, ReadsEveryOptionInBothForms) {
  Options defaults;
  defaults.svg = "dist/preview.svg";
  defaults.plugin = "Kestrune.so";
  // Keys may be decimal or hexadecimal with either case of prefix and digits: "0X2a" is 2 * 16 +
  // 10 = 42. The values 60000, 1000 and 255 are the upper limits and must still be accepted.
  const GoodCase cases[] = {
      {{}, 3600, 60, 0x4C, "", "dist/preview.svg"},
      {{"--key", "0x71"}, 3600, 60, 0x71, "", "dist/preview.svg"},
      {{"--key", "0X2a"}, 3600, 60, 42, "", "dist/preview.svg"},
      {{"--key=32", "--ms=1200", "--fps=30"}, 1200, 30, 32, "", "dist/preview.svg"},
      {{"--model", "car.txt", "--svg", "out/car.svg", "--fps", "1000"}, 3600, 1000, 0x4C, "car.txt", "out/car.svg"},
      {{"--ms", "60000", "--key", "255"}, 60000, 60, 255, "", "dist/preview.svg"},
  };
  for (const GoodCase& c : cases) {
    const Options options = ParseOptions(c.arguments, defaults);
    EXPECT_EQ(options.ms, c.ms) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.fps, c.fps) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.key, c.key) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.model, c.model) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.svg, c.svg) << ::testing::PrintToString(c.arguments);
    // No row sets the plugin, so the caller's default has to come through unchanged.
    EXPECT_EQ(options.plugin, "Kestrune.so");
  }
}

TEST(Options, RejectsWhatTheDriveCannotUse) {
  // A number has to fill the whole value: "60fps" and a bare "0x" are refused. "-5" is taken as
  // the value of --key and not as another option. The 20-digit length exceeds 64 bits and must be
  // refused rather than wrapped into the range. Messages quote the value as typed.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--key", "0"}, "--key needs a virtual-key code from 1 to 255, got '0'"},
      {{"--key", "256"}, "--key needs a virtual-key code from 1 to 255, got '256'"},
      {{"--key", "0x"}, "--key needs a virtual-key code from 1 to 255, got '0x'"},
      {{"--key", "L"}, "--key needs a virtual-key code from 1 to 255, got 'L'"},
      {{"--key", "-5"}, "--key needs a virtual-key code from 1 to 255, got '-5'"},
      {{"--ms", "99999999999999999999"}, "--ms needs a drive length in ms from 1 to 60000, got '99999999999999999999'"},
      {{"--fps", "0"}, "--fps needs a frame rate from 1 to 1000, got '0'"},
      {{"--fps", "60fps"}, "--fps needs a frame rate from 1 to 1000, got '60fps'"},
      {{"--ms"}, "--ms needs a value (see --help)"},
      {{"--model="}, "--model needs a file name"},
      {{"--model", "car.dff", "--txd="}, "--txd needs a file name"},
      {{"--txd", "car.txd"}, "--txd goes with --model FILE.dff (see --help)"},
      {{"--model", "car.txt", "--txd", "car.txd"}, "--txd goes with --model FILE.dff (see --help)"},
      {{"--colour", "red"}, "unknown option '--colour' (see --help)"},
      {{"car.txt"}, "unknown option 'car.txt' (see --help)"},
  };
  for (const auto& [arguments, message] : cases) {
    try {
      ParseOptions(arguments, Options{});
      // Reached when nothing was thrown. Without it an accepted bad list would skip the catch
      // block and the case would pass.
      ADD_FAILURE() << ::testing::PrintToString(arguments) << ": accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(Options, ModelFilesAreKnownByTheirEndingInAnyCase) {
  // The dot and the three letters have to be the last four characters, so "cardff", "car.dffx" and
  // a folder named "dff" do not count.
  const std::pair<const char*, bool> cases[] = {
      {"car.dff", true},      {"dir/CAR.DFF", true}, {"car.Dff", true},     {"car.txt", false},
      {"car.dff.txt", false}, {"cardff", false},     {"car.dffx", false},   {"dff/car", false},
  };
  for (const auto& [path, modelFile] : cases) EXPECT_EQ(IsModelFile(path), modelFile) << path;

  // --txd requires a .dff model, so this passes only if that check ignores letter case as well.
  const Options options = ParseOptions({"--model", "dir/CAR.DFF", "--txd=other.txd"}, Options{});
  EXPECT_EQ(options.txd, "other.txd");
}

TEST(Options, PatternsComeFromASettingsFileForOneModel) {
  const Options options = ParseOptions({"--ini", "Kestrune.ini", "--model-id=596"}, Options{});
  EXPECT_EQ(options.ini, "Kestrune.ini");
  EXPECT_EQ(options.modelId, 596);
  // 0 is the lowest model number and must not be mistaken for an option left out.
  EXPECT_EQ(ParseOptions({"--model-id", "0"}, Options{}).modelId, 0) << "a model number alone is fine";
  EXPECT_EQ(ParseOptions({"--model", "car.dff", "--ini", "K.ini", "--model-id", "1", "--stage", "4"}, Options{}).stage,
            4);
  EXPECT_FALSE(ParseOptions({"--no-png"}, Options{}).png);
  EXPECT_TRUE(ParseOptions({"--model", "car.dff", "--drive-only"}, Options{}).driveOnly);
  EXPECT_FALSE(ParseOptions({"--model", "car.dff"}, Options{}).driveOnly);
  // A reload at 0 ms is a real request, which is why a missing --reload-at is held as -1 and not
  // as 0.
  const Options reload = ParseOptions({"--reload-ini=B.ini", "--model-id", "596", "--reload-at", "0"}, Options{});
  EXPECT_EQ(reload.reloadIni, "B.ini");
  EXPECT_EQ(reload.reloadAt, 0);
  EXPECT_EQ(ParseOptions({"--reload-ini", "B.ini", "--model-id", "596"}, Options{}).reloadAt, -1) << "the drive's own time";

  // The reload has to come before the drive ends: with the default 3600 ms, 3600 is refused and
  // 3599 would be the last valid time. The longest drive is 60000 ms, hence the limit of 59999. In
  // the row with 500 and 400, --ms follows --reload-at, so the comparison has to wait until all
  // arguments are read.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--ini", "Kestrune.ini"}, "--ini goes with --model-id N (see --help)"},
      {{"--ini=", "--model-id", "596"}, "--ini needs a file name"},
      {{"--model-id", "65536"}, "--model-id needs a model number from 0 to 65535, got '65536'"},
      {{"--model-id", "-1"}, "--model-id needs a model number from 0 to 65535, got '-1'"},
      {{"--model", "car.dff", "--ini", "K.ini", "--model-id", "1", "--stage", "5"},
       "--stage needs a light stage from 1 to 4, got '5'"},
      {{"--model", "car.txt", "--ini", "K.ini", "--model-id", "1", "--stage", "2"},
       "--stage goes with --model FILE.dff and --ini (see --help)"},
      {{"--model", "car.dff", "--stage", "2"}, "--stage goes with --model FILE.dff and --ini (see --help)"},
      {{"--reload-ini", "B.ini"}, "--reload-ini goes with --model-id N (see --help)"},
      {{"--reload-ini=", "--model-id", "596"}, "--reload-ini needs a file name"},
      {{"--reload-at", "900", "--model-id", "596"}, "--reload-at goes with --reload-ini FILE (see --help)"},
      {{"--reload-ini", "B.ini", "--model-id", "596", "--reload-at", "3600"},
       "--reload-at must lie within the drive (--ms 3600)"},
      {{"--reload-ini", "B.ini", "--model-id", "596", "--reload-at", "500", "--ms", "400"},
       "--reload-at must lie within the drive (--ms 400)"},
      {{"--reload-ini", "B.ini", "--model-id", "596", "--reload-at", "0x"},
       "--reload-at needs a time in ms from 0 to 59999, got '0x'"},
  };
  for (const auto& [arguments, message] : cases) {
    try {
      ParseOptions(arguments, Options{});
      ADD_FAILURE() << testing::PrintToString(arguments) << ": accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(Options, APackIsCheckedFromAnArchiveOrFolder) {
  // Here --ini stands without --model-id, which is refused when there is no archive.
  const Options options = ParseOptions({"--archive", "models/gta3.img", "--ide=data/vehicles.ide", "--ini", "K.ini"}, Options{});
  EXPECT_EQ(options.archive, "models/gta3.img");
  EXPECT_EQ(options.ide, "data/vehicles.ide");
  EXPECT_EQ(options.ini, "K.ini") << "the numbers come from the vehicle list";
  EXPECT_EQ(ParseOptions({"--archive", "mods"}, Options{}).archive, "mods");

  // The row with --reload-ini also lacks --model-id, yet expects the archive message: the conflict
  // with --archive is reported ahead of the missing model number.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--ide", "vehicles.ide"}, "--ide goes with --archive (see --help)"},
      {{"--archive="}, "--archive needs a file name"},
      {{"--archive", "a.img", "--ide="}, "--ide needs a file name"},
      {{"--archive", "a.img", "--model", "car.dff"},
       "--archive checks every car of a pack; --model, --txd, --model-id and --reload-ini go without it (see --help)"},
      {{"--archive", "a.img", "--reload-ini", "b.ini", "--reload-at", "100"},
       "--archive checks every car of a pack; --model, --txd, --model-id and --reload-ini go without it (see --help)"},
      {{"--archive", "a.img", "--model-id", "596"},
       "--archive checks every car of a pack; --model, --txd, --model-id and --reload-ini go without it (see --help)"},
  };
  for (const auto& [arguments, message] : cases) {
    try {
      ParseOptions(arguments, Options{});
      ADD_FAILURE() << testing::PrintToString(arguments) << ": accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace cli
