#pragma once
// The drive program's command line.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// The name of the program this build makes (kestrune_check, or the 32-bit
// builds' kestrune_preview), which its usage line and messages carry.
inline constexpr std::string_view kProgramName = KESTRUNE_PROGRAM_NAME;

struct Options {
  bool help = false;
  std::string model;  // empty: the sample model
  std::string txd;    // a model file's texture dictionary; empty: the one beside it
  std::uint32_t ms = 3600;
  unsigned fps = 60;
  int key = 0x4C;
  std::string svg;
  std::string plugin;
  std::string ini;      // settings whose "[Model N]" patterns the drive uses; empty: none
  int modelId = -1;     // the vehicle's model number; -1: the drive's own
  std::string archive;  // a model archive or a folder whose cars are checked at once; empty: one car
  std::string ide;      // the vehicle list giving the archive's cars their numbers and files
  int stage = 0;        // a model file's light stage driven alone; 0: every stage, stepped by the key
  // A model file's stage 1 patterns instead of the settings' own, as the
  // checker page's pattern fields give them; "" takes the pattern away.
  std::optional<std::string> sirenPattern, strobePattern;
  bool png = true;      // false: the caller makes the PNG of the SVG
  // True: the drive alone is printed, not the check's lines before it, which
  // the machine's own build printed already (scripts/run).
  bool driveOnly = false;
  // With --model FILE.dff: the folder the mended car.dff and car.txd go to;
  // with --archive: the mended archive's path. Empty: no mend.
  std::string mend;
  // A mend's picks: a light node's name and the frame that becomes it; a
  // texture (NODE:TEXTURE for one light node's objects) whose materials get
  // another.
  std::vector<std::pair<std::string, std::string>> nodeChoices, textureChoices;
  // Light nodes made from pieces: the node and its pieces' ids, as given
  // (NODE, "chassis/1/0/left,chassis/2/0"); a node's colour by name.
  std::vector<std::pair<std::string, std::string>> newNodes, nodeColours;
  bool pieces = false;  // list a model file's pieces, one a line
  std::string reloadIni;  // settings whose patterns a reload brings mid-drive; empty: no reload
  std::int64_t reloadAt = -1;  // when the reload key is pressed, in ms; -1: the drive's own time
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::uint32_t kMaxDriveMs = 60000;
constexpr unsigned kMaxFps = 1000;

// A model file rather than a text description: the name ends in .dff, in any
// letter case.
bool IsModelFile(const std::string& path);

// `defaults` gives the svg and plugin paths; options given replace them.
Options ParseOptions(const std::vector<std::string>& arguments, const Options& defaults);

// Decimal or 0x hexadecimal digits, nothing else; false when out of [low, high].
bool ParseNumber(const std::string& text, std::uint32_t low, std::uint32_t high, std::uint32_t& value);

std::string HelpText(const Options& defaults);

}  // namespace cli
