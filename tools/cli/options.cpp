/*
 * Turns the command line's words into an Options value and writes the help text that explains
 * them. Parsing starts from the calling program's defaults, reads the arguments from left to
 * right, and only then checks which options go together, so their order on the command line does
 * not matter for those checks. Numbers pass through one range check, and the model's file
 * extension decides which options are allowed with it. Wrong use ends in a UsageError carrying the
 * message for the user. Nothing is kept between calls, and no file is opened here.
 */
#include "cli/options.hpp"

#include <filesystem>
#include <sstream>
#include <utility>

#include "lights/light_phases.hpp"
#include "mend/mend.hpp"
#include "drive/text_model.hpp"

namespace cli {

// Reads the whole text as one decimal or 0x number within low and high, both included. Signs,
// spaces and trailing characters are refused, and a leading zero does not mean octal: "010" is
// ten. The value is written only on success, so after false the caller's variable is as it was.
bool ParseNumber(const std::string& text, std::uint32_t low, std::uint32_t high, std::uint32_t& value) {
  // More than two characters are asked for, so a bare "0x" is read as decimal and fails at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::uint32_t base = hex ? 16 : 10;
  std::uint64_t number = 0;
  std::size_t i = hex ? 2 : 0;
  // Only the empty text ends here, since a hex number has at least one character after its prefix.
  // Without this line it would count as 0.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Starting at the base marks the character as no digit until a branch below gives it a value.
    // Letters get one only in hex, so "7f" fails at the f while "0x7f" gives 127.
    std::uint32_t digit = base;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    if (digit >= base) return false;
    number = number * base + digit;
    // Before each step the number is at most high, which fits 32 bits, so times 16 plus 15 stays
    // far inside 64 bits. With high at 255, "300" goes 3, 30, 300 and is refused at the last
    // digit.
    if (number > high) return false;  // also keeps long digit runs from overflowing
  }
  // The lower bound has to wait for the last digit: with low at 10, "12" passes through 1 on its
  // way.
  if (number < low) return false;
  value = static_cast<std::uint32_t>(number);
  return true;
}

// Goes by the name alone, whether or not the file exists. An empty path gives false, so the checks
// in ParseOptions that ask for a model file also fail when no model was given.
bool IsModelFile(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Lowers only A to Z, whatever the locale, so "CAR.DFF" counts as a model file too.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".dff";
}

// Throws UsageError at the first thing wrong. When an option with a single value is repeated, the
// last one wins, while the node, texture, piece and colour choices add up in the order given.
// Asking for help does not end the reading: a mistake elsewhere on the line still throws.
Options ParseOptions(const std::vector<std::string>& arguments, const Options& defaults) {
  Options options = defaults;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    // The options without a value are matched before any '=' is looked for. One written with a
    // value, such as "--no-png=1", misses these tests and is refused below as unknown.
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name == "--no-png") {
      options.png = false;
      continue;
    }
    if (name == "--pieces") {
      options.pieces = true;
      continue;
    }
    if (name == "--drive-only") {
      options.driveOnly = true;
      continue;
    }
    std::string value;
    const std::size_t equals = name.find('=');
    // Splits at the first '=' only, because some values hold one themselves: "--node=siren_l=lamp"
    // gives the name "--node" and the value "siren_l=lamp". A word that does not start with two
    // dashes is left whole.
    const bool inlineValue = name.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // An option that takes a value must stand both in this list and among the assignments below.
    // Missing here, it is refused; missing there, it would be accepted together with its value and
    // do nothing.
    const bool known = name == "--model" || name == "--ms" || name == "--fps" || name == "--key" ||
                       name == "--svg" || name == "--plugin" || name == "--txd" || name == "--ini" ||
                       name == "--model-id" || name == "--archive" || name == "--ide" || name == "--stage" ||
                       name == "--siren-pattern" || name == "--strobe-pattern" || name == "--reload-ini" ||
                       name == "--reload-at" || name == "--mend" || name == "--node" ||
                       name == "--material-texture" || name == "--new-node" || name == "--node-colour";
    // Comes before a value is fetched, while i still points at the option itself, so the message
    // shows the word as it was typed, with any "=value" part.
    if (!known) throw UsageError("unknown option '" + arguments[i] + "' (see --help)");
    if (!inlineValue) {
      if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value (see --help)");
      // Stepping i here keeps the loop from reading the value as an option of its own. The next
      // word is taken whatever it looks like, even if it starts with dashes.
      value = arguments[++i];
    }

    // Works on the current option's name and value by reference and gives a number in range or
    // throws, so the assignments below never see a bad one.
    auto number = [&](std::uint32_t low, std::uint32_t high, const char* what) {
      std::uint32_t parsed = 0;
      if (!ParseNumber(value, low, high, parsed)) {
        std::ostringstream message;
        message << name << " needs " << what << " from " << low << " to " << high << ", got '" << value << "'";
        throw UsageError(message.str());
      }
      return parsed;
    };
    // At most one name matches in this run of tests, so their order is free. The empty file name
    // check at the end runs after the assignment, which does no harm as the throw drops the
    // options.
    if (name == "--model") options.model = value;
    if (name == "--svg") options.svg = value;
    if (name == "--plugin") options.plugin = value;
    if (name == "--txd") options.txd = value;
    if (name == "--ini") options.ini = value;
    if (name == "--archive") options.archive = value;
    if (name == "--ide") options.ide = value;
    if (name == "--reload-ini") options.reloadIni = value;
    // The largest time is one below the longest drive because the press must come before the
    // drive's end. The drive's real length may still follow on the command line, so it is compared
    // after the loop.
    if (name == "--reload-at") options.reloadAt = number(0, kMaxDriveMs - 1, "a time in ms");
    // From 0 up, which leaves negative values to mean that no number was given; the checks after
    // the loop rely on that.
    if (name == "--model-id") options.modelId = static_cast<int>(number(0, 65535, "a model number"));
    if (name == "--mend") options.mend = value;
    if (name == "--node" || name == "--material-texture") {
      std::pair<std::string, std::string> pick;
      // Both options take a pair and differ only in the list it joins. Whether the car has such a
      // frame or texture is not looked at here.
      if (!mend::SplitChoice(value, pick)) throw UsageError(name + " needs NAME=NAME, got '" + value + "'");
      (name == "--node" ? options.nodeChoices : options.textureChoices).push_back(std::move(pick));
    }
    if (name == "--new-node" || name == "--node-colour") {
      std::pair<std::string, std::string> pick;
      if (!mend::SplitChoice(value, pick)) {
        throw UsageError(name + (name == "--new-node" ? " needs NODE=PIECE[,PIECE...]" : " needs NODE=COLOUR") +
                         ", got '" + value + "'");
      }
      // The mend run takes the colour out of ColourNamed's result without testing it again, so an
      // unknown colour name has to be stopped here.
      if (name == "--node-colour" && !mend::ColourNamed(pick.second)) {
        throw UsageError("--node-colour takes red, blue, amber or white, got '" + pick.second + "'");
      }
      (name == "--new-node" ? options.newNodes : options.nodeColours).push_back(std::move(pick));
    }
    // The patterns may be empty and so are missing from the empty value check below: an empty one
    // takes the pattern away, which is not the same as leaving the option out.
    if (name == "--siren-pattern") options.sirenPattern = value;
    if (name == "--strobe-pattern") options.strobePattern = value;
    // Stages count from 1, which leaves 0 to mean that none was chosen.
    if (name == "--stage") options.stage = static_cast<int>(number(1, 4, "a light stage"));
    if (name == "--ms") options.ms = number(1, kMaxDriveMs, "a drive length in ms");
    if (name == "--fps") options.fps = number(1, kMaxFps, "a frame rate");
    // The keyboard knows 256 codes and code 0 is none at all.
    if (name == "--key") options.key = static_cast<int>(number(1, 255, "a virtual-key code"));
    // The checks after the loop take an empty name as an option not given. Without this test,
    // "--txd=" would pass unnoticed and the dictionary beside the model would be used.
    if ((name == "--model" || name == "--svg" || name == "--plugin" || name == "--txd" || name == "--ini" ||
         name == "--archive" || name == "--ide" || name == "--reload-ini" || name == "--mend") &&
        value.empty()) {
      throw UsageError(name + " needs a file name");
    }
  }
  // A text description names its textures itself; a dictionary given with it
  // would be silently ignored.
  if (!options.txd.empty() && !IsModelFile(options.model)) {
    // Also reached when no model is named at all. As this comes before the archive's own checks,
    // --txd with --archive and no --model gets this message.
    throw UsageError("--txd goes with --model FILE.dff (see --help)");
  }
  if (!options.ide.empty() && options.archive.empty()) throw UsageError("--ide goes with --archive (see --help)");
  // These choices are about one car, so a mend of a whole archive can't take them: with no model
  // named, the test for a model file fails.
  if ((!options.nodeChoices.empty() || !options.textureChoices.empty()) &&
      (options.mend.empty() || !IsModelFile(options.model))) {
    throw UsageError("--node and --material-texture go with --model FILE.dff and --mend DIR (see --help)");
  }
  // Pieces and colours need the same two options as the choices above and are tested apart only
  // for the message.
  if ((!options.newNodes.empty() || !options.nodeColours.empty()) &&
      (options.mend.empty() || !IsModelFile(options.model))) {
    throw UsageError("--new-node and --node-colour go with --model FILE.dff and --mend DIR (see --help)");
  }
  // Listing pieces only reads, so it is refused together with a mend. "Alone" goes no further than
  // that here: a --txd beside it passes.
  if (options.pieces && (!IsModelFile(options.model) || !options.mend.empty())) {
    throw UsageError("--pieces goes with --model FILE.dff alone (see --help)");
  }
  // The one check that lets either source through: with an archive given, the model's name is not
  // looked at.
  if (!options.mend.empty() && options.archive.empty() && !IsModelFile(options.model)) {
    throw UsageError("--mend goes with --model FILE.dff or --archive FILE.img (see --help)");
  }
  // A model number counts as given from 0 up, and so does a reload time, so even "--model-id 0" is
  // refused here.
  if (!options.archive.empty()) {
    // A pack's cars take their numbers from the vehicle list, and nothing is driven.
    if (!options.model.empty() || !options.txd.empty() || options.modelId >= 0 || !options.reloadIni.empty() ||
        options.reloadAt >= 0) {
      throw UsageError("--archive checks every car of a pack; --model, --txd, --model-id and --reload-ini go without "
                       "it (see --help)");
    }
    // Returning here is what lets --ini go with an archive: the next check would refuse it for
    // want of a model number. The checks on patterns, stage and reload below are passed over as
    // well.
    return options;
  }
  // The settings hold patterns per model number; without one there is nothing to take.
  if (!options.ini.empty() && options.modelId < 0) throw UsageError("--ini goes with --model-id N (see --help)");
  // Asks whether a pattern was given, not whether it holds anything, so an empty one without a
  // model file is refused too.
  if ((options.sirenPattern || options.strobePattern) && !IsModelFile(options.model)) {
    throw UsageError("--siren-pattern and --strobe-pattern go with --model FILE.dff (see --help)");
  }
  // Together with the check on --ini above, a stage needs three things: a model file, a settings
  // file and a model number.
  if (options.stage != 0 && (options.ini.empty() || !IsModelFile(options.model))) {
    throw UsageError("--stage goes with --model FILE.dff and --ini (see --help)");
  }
  // The second settings file is read by model number just as the first is, but it does not need
  // --ini beside it.
  if (!options.reloadIni.empty() && options.modelId < 0) {
    throw UsageError("--reload-ini goes with --model-id N (see --help)");
  }
  if (options.reloadAt >= 0 && options.reloadIni.empty()) {
    throw UsageError("--reload-at goes with --reload-ini FILE (see --help)");
  }
  // The cast keeps the comparison signed, so the negative value of a time not given passes. With
  // --ms 1000, 999 is the last time taken and 1000 is refused.
  if (options.reloadAt >= static_cast<std::int64_t>(options.ms)) {
    throw UsageError("--reload-at must lie within the drive (--ms " + std::to_string(options.ms) + ")");
  }
  return options;
}

// Takes the calling program's defaults, not the parsed options, so the defaults shown are those
// that hold when an option is left out. The limits for --ms and --fps come from the constants
// ParseOptions checks against; the other ranges are written out in the text and must be kept in
// step by hand.
std::string HelpText(const Options& defaults) {
  std::ostringstream text;
  // The 900 ms in the text is six times 150: the first press comes at a sixth of the drive and the
  // last two are a sixth apart. Change the script or the gap and these lines need changing too.
  // Further down, hex stays set on a stream until it is taken back, so the key's number is
  // followed by std::dec.
  text << "Usage: " << kProgramName << " [options]\n"
          "\n"
          "Loads the plugin into the test host, drives one vehicle with the player in it\n"
          "and shows which light nodes the plugin lights, frame by frame.\n"
          "\n"
          "The drive: key pressed (for one frame) at 1/6 of the drive, host siren on at\n"
          "2/6 and off at 3/6, key pressed again at 4/6 and at 5/6. The plugin takes a\n"
          "key press only 150 ms or more after the last one it took, the first one from\n"
          "150 ms of host clock on, so drives shorter than 900 ms lose key presses.\n"
          "For a model with light stages the stage key (0x4E, N) is also pressed at\n"
          "1.5/6, 2.5/6 and 4.5/6, while the lights are on, and the timeline shows\n"
          "which stage runs.\n"
          "\n"
          "Options:\n"
          "  --model FILE   preview the model described in FILE (default: a sample model\n"
          "                 with all eight nodes and both textures)\n"
          "  --model FILE.dff\n"
          "                 read a model file and its texture dictionary, say node by\n"
          "                 node what the plugin will do with them, then preview the\n"
          "                 model with its own frames, objects and materials\n"
          "  --txd FILE     the texture dictionary of a FILE.dff model (default: the\n"
          "                 .txd file of the same name beside it)\n"
          "  --ini FILE     a Kestrune.ini whose section [Model N] (N from --model-id)\n"
          "                 gives the model's SirenPattern and StrobePattern, and its\n"
          "                 stages' SirenPattern2 to StrobePattern4; they replace any\n"
          "                 patterns of a model description\n"
          "  --model-id N   the vehicle's model number, 0 to 65535 (default "
       << lights::kDefaultModelNumber << ")\n"
          "  --stage N      with --ini, a FILE.dff model's light stage N driven alone,\n"
          "                 from switching on (default: every stage, stepped by the key)\n"
          "  --siren-pattern PHASES, --strobe-pattern PHASES\n"
          "                 a FILE.dff model's stage 1 patterns instead of those of\n"
          "                 --ini, as the checker page's pattern fields give them (\"\"\n"
          "                 takes the pattern away)\n"
          "  --reload-ini FILE\n"
          "                 a second Kestrune.ini: mid-drive the plugin's settings file\n"
          "                 is written anew with the patterns of its section [Model N]\n"
          "                 and the reload key (ReloadSettings, 0x7A) is pressed, as a\n"
          "                 model maker does after saving; the timeline marks it R\n"
          "  --reload-at MS when the reload key is pressed (default 1.75/6 of the drive,\n"
          "                 while the lights are on)\n"
          "  --ms N         drive length in ms of host clock, 1 to "
       << kMaxDriveMs << " (default " << defaults.ms
       << ")\n"
          "  --fps N        frames drawn per second of host clock, 1 to "
       << kMaxFps << " (default " << defaults.fps
       << ")\n"
          "  --key CODE     virtual-key code of the light key, decimal or 0x hex, 1 to 255\n"
          "                 (default 0x"
       << std::hex << std::uppercase << defaults.key << std::dec
       << ")\n"
          "  --svg FILE     where to write the SVG timeline; a PNG goes beside it when\n"
          "                 rsvg-convert or convert can make one, and the page MODEL.html\n"
          "                 (sample.html for the sample): the car from above and from\n"
          "                 behind with its lights as the plugin lit them, to open in\n"
          "                 any browser\n"
          "  --no-png       leave the PNG to the caller\n"
          "                 (default "
       << defaults.svg
       << ")\n"
          "  --plugin FILE  the plugin file to load (default "
       << defaults.plugin
       << ")\n"
          "  --drive-only   print the drive alone, not the lines of the check before it\n"
          "                 (scripts/run prints those first with the build for this\n"
          "                 machine, which does not load the plugin)\n"
          "  --archive FILE.img\n"
          "                 check every car of the game's model archive at once and\n"
          "                 print one table: model number, model, dictionary, light\n"
          "                 nodes and the outcome; only the archive's directory and\n"
          "                 the cars' entries are read. A folder in place of the\n"
          "                 archive: its model and dictionary files (and archives),\n"
          "                 with any folders in it; a vehicles.ide and a Kestrune.ini\n"
          "                 found there are used unless --ide or --ini give others.\n"
          "                 A version 1 archive is read through the .dir file beside it\n"
          "  --ide FILE     with --archive: the game's vehicles.ide, whose cars section\n"
          "                 gives each car's model number, model and dictionary;\n"
          "                 without it each FILE.dff pairs with FILE.txd and the model\n"
          "                 numbers are unknown. --ini FILE then applies each car's\n"
          "                 [Model N] patterns\n"
          "  --mend DIR     with --model FILE.dff: mend the car and write DIR/FILE.dff\n"
          "                 and its dictionary under its own name in DIR, then print\n"
          "                 the mended files' verdict. Fixes that need no choice are\n"
          "                 always made: a light node's letter case, materials made\n"
          "                 with the lit texture, light textures' letter case, and\n"
          "                 the light textures a dictionary lacks\n"
          "  --node NODE=FRAME\n"
          "                 with --mend: rename the frame FRAME to the light node NODE;\n"
          "                 the car's own parts (chassis, wheels, doors, bonnet, boot,\n"
          "                 bumpers, windscreen, exhaust, headlights, taillights, the\n"
          "                 seats', engine's and petrol cap's dummies, ug_*, the root\n"
          "                 frame) are never renamed: make a new node from pieces\n"
          "  --pieces       with --model FILE.dff: list its pieces, one a line: the\n"
          "                 triangles of one material of one mesh that hang together,\n"
          "                 each with its id FRAME/SLOT/N (N counts that slot's pieces\n"
          "                 left to right), texture, colour, triangles and centre\n"
          "  --new-node NODE=PIECE[,PIECE...]\n"
          "                 with --mend: the pieces move into a new light node NODE\n"
          "                 under their frame; PIECE/left or PIECE/right takes only\n"
          "                 the part left or right of the car's middle\n"
          "  --node-colour NODE=red|blue|amber|white\n"
          "                 with --new-node: the colour NODE lights in (default: left\n"
          "                 nodes red, right ones blue, the others white). Example:\n"
          "                   --model car.dff --pieces\n"
          "                   --model car.dff --mend out --new-node siren_l=chassis/1/0/left\n"
          "                     --new-node siren_r=chassis/1/0/right --node-colour siren_r=amber\n"
          "  --material-texture OLD=NEW\n"
          "                 with --mend: every material that uses the texture OLD\n"
          "                 gets NEW (the light texture)\n"
          "  --material-texture NODE:OLD=NEW\n"
          "                 with --mend: only the materials of the objects of the\n"
          "                 light node NODE that use OLD get NEW\n"
          "  --mend OUT.img with --archive FILE.img: mend every car of the archive with\n"
          "                 the fixes that need no choice, write the mended archive\n"
          "                 to OUT.img and print its table\n"
          "  --mend DIR     with --archive FOLDER: the same for the folder's archives and\n"
          "                 loose files, each mended one written to DIR under its path\n"
          "                 in FOLDER\n"
          "                 A mend's files are all written, or none: each is staged\n"
          "                 beside its place, then all are renamed into place in one\n"
          "                 recorded commit. A crash during those renames can leave\n"
          "                 some files new, some old, with the commit's record\n"
          "                 (kestrune-mend-PID.journal) and temporary files\n"
          "                 (NAME.kestrune-mend-PID-N.new, .old) beside them; the next\n"
          "                 mend to the same place finishes or undoes that commit,\n"
          "                 removes those files and says so. A source that changes\n"
          "                 while it is mended, or a damaged archive, is refused\n"
          "  --help         this text\n"
          "\n"
          "Model descriptions (a FILE not ending in .dff): one statement per line, '#'\n"
          "starts a comment.\n"
          "  node NAME [X Y Z]\n"
          "                 the model has the light node NAME, optionally at X Y Z\n"
          "                 metres (x right, y forward, z up; default: its place on a\n"
          "                 standard light bar), NAME one of:\n"
          "                 ";
  // Taken from the code for model descriptions, so the list needs no second copy here.
  const std::vector<std::string>& names = drive::LightNodeNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Breaks the line after the fourth name and ends it after the last. Eight names thus give
    // indices 0 to 3 on the first line and 4 to 7 on the second, with no comma at the very end.
    text << names[i] << (i + 1 < names.size() ? (i == 3 ? ",\n                 " : ", ") : "\n");
  }
  // The texture names come from the light code's constants here and in the example below, so a
  // pasted example keeps to the names the plugin uses.
  text << "  texture NAME   the model's texture dictionary holds NAME, one of:\n"
          "                 "
       << lights::kLightTexture << ", " << lights::kLitTexture
       << "\n"
          "  siren-pattern PHASES, strobe-pattern PHASES\n"
          "                 the model's patterns, as SirenPattern and StrobePattern in\n"
          "                 Kestrune.ini: each phase a letter (l, c, r; '-' for dark)\n"
          "                 and a length in ms, e.g. siren-pattern l80 -40 r80 -40\n"
          "A node or texture may be listed once; at least one node is needed. Example:\n"
          "  # siren without a centre light\n"
          "  node siren_l -0.5 0 1.2\n"
          "  node siren_r 0.5 0 1.2\n"
          "  texture "
       << lights::kLightTexture
       << "\n"
          "  texture "
       << lights::kLitTexture << "\n";
  return text.str();
}

}  // namespace cli
