#include "cli/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <utility>
#include <variant>

#include "check/check.hpp"
#include "cli/mend_run.hpp"
#include "cli/pack_run.hpp"
#include "cli/pieces_run.hpp"
#include "disk/disk.hpp"
#include "disk/write.hpp"
// For the drive's error only: the drive itself comes from the program's main.
#include "drive/drive.hpp"
#include "drive/model_file.hpp"
#include "drive/timeline.hpp"
#include "modelfile/reader.hpp"
#include "drive/text_model.hpp"
#include "picture/drawable.hpp"
#include "picture/page.hpp"
#include "picture/timeline_drawing.hpp"
#include "picture/scene.hpp"

namespace fs = std::filesystem;

namespace cli {

namespace {

// Tries each converter in turn; true when one left a PNG. Their own messages
// go to a scratch file: only the outcome matters here.
bool WritePng(const std::string& svg, const std::string& png) {
  // The paths go into a command line in double quotes, which both shells
  // leave alone only when none of these is in them.
  if (svg.find_first_of("\"$`%!") != std::string::npos || png.find_first_of("\"$`%!") != std::string::npos) {
    return false;
  }
  std::error_code error;
  fs::path scratch = fs::temp_directory_path(error);
  if (error) return false;
  scratch /= "kestrune-preview-converter.txt";
  const std::string quotedSvg = "\"" + svg + "\"";
  const std::string quotedPng = "\"" + png + "\"";
  const std::string commands[] = {"rsvg-convert -o " + quotedPng + " " + quotedSvg,
                                  "convert " + quotedSvg + " " + quotedPng};
  bool made = false;
  for (const std::string& command : commands) {
    fs::remove(png, error);
    std::fflush(nullptr);
    const int status = std::system((command + " > \"" + scratch.string() + "\" 2>&1").c_str());
    made = status == 0 && fs::is_regular_file(png, error) && fs::file_size(png, error) > 0;
    if (made) break;
  }
  if (!made) fs::remove(png, error);
  fs::remove(scratch, error);
  return made;
}

// The page goes beside the SVG, named after the model.
fs::path PagePath(const Options& options) {
  const std::string name = options.model.empty() ? "sample" : fs::path(options.model).stem().string();
  return fs::path(options.svg).parent_path() / (name.empty() ? "model.html" : name + ".html");
}

bool WriteFile(const fs::path& path, const std::string& text, std::ostream& out, std::ostream& err) {
  std::error_code error;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  // Through a temporary file: a failed write never leaves half a page.
  if (const std::string fault = disk::WriteWholeFile(path.generic_string(), text); !fault.empty()) {
    err << kProgramName << ": " << fault << "\n";
    return false;
  }
  out << "wrote " << path.generic_string() << "\n";
  return true;
}

// "Kestrune preview: car.dff, model 596, siren pattern …, plugin …, key 0x4C, 3600 ms at 60 fps".
std::string DriveHeading(const std::string& name, std::uint16_t modelIndex, const std::string& siren,
                         const std::string& strobe, std::size_t stageCount, const Options& options, int stageKey,
                         int reloadKey) {
  std::ostringstream out;
  out << "Kestrune preview: " << name << ", model " << modelIndex;
  if (!siren.empty()) out << ", siren pattern \"" << siren << "\"";
  if (!strobe.empty()) out << ", strobe pattern \"" << strobe << "\"";
  if (stageCount > 1) {
    out << ", " << stageCount << " light stages (stage key 0x" << std::hex << std::uppercase << stageKey << std::dec
        << ")";
  }
  if (reloadKey != 0) {
    out << ", reload key 0x" << std::hex << std::uppercase << reloadKey << std::dec << " with " << options.reloadIni;
  }
  out << ", plugin " << options.plugin << ", key 0x" << std::hex << std::uppercase << options.key << std::dec << ", "
      << options.ms << " ms at " << options.fps << " fps\n";
  return out.str();
}

// The timeline as text, its SVG, the page and the PNG, and the summary.
bool WriteDrive(const Options& options, const drive::Timeline& timeline, const picture::Scene& scene,
                const picture::PageVerdict& verdict, const std::string& drawable, std::ostream& out, std::ostream& err);

// What goes into the check: the model's files as bytes, with their names.
// A described model (the sample, or a text) keeps its description too: the
// words around its check are its own, as they have always been.
struct CheckInput {
  std::string model, modelName;
  std::string dictionary, dictionaryName;
  std::optional<drive::ModelDescription> description;
  std::vector<std::string> errors;  // why the files do not read; nothing more is done then
};

// The reader's message, or "" when the bytes read.
template <typename Result>
std::string ReadErrorOf(const Result& result) {
  const auto* error = std::get_if<modelfile::ReadError>(&result);
  return error != nullptr ? error->message : "";
}

// The one line for a model file or dictionary that was not read: the
// readers' refusal of one past their limit, or that it cannot be opened.
std::string UnreadLine(const disk::WholeFile& file, const std::string& path) {
  return file.fault == disk::Fault::tooLarge ? modelfile::SizeRefusal(file.size, path) : disk::FaultLine(file, path);
}

// A model file and its dictionary. When one is not read, each file's fault
// is named, the model's first, as the check names those of files it reads.
CheckInput ModelFileInput(const Options& options) {
  CheckInput input;
  input.modelName = options.model;
  input.dictionaryName = options.txd.empty() ? drive::DictionaryBeside(options.model) : options.txd;
  disk::WholeFile model = disk::ReadWholeFile(input.modelName);
  disk::WholeFile dictionary = disk::ReadWholeFile(input.dictionaryName);
  if (!model.Read() || !dictionary.Read()) {
    for (std::string line : {model.Read() ? ReadErrorOf(modelfile::ReadModel(model.bytes, input.modelName))
                                          : UnreadLine(model, input.modelName),
                             dictionary.Read()
                                 ? ReadErrorOf(modelfile::ReadDictionary(dictionary.bytes, input.dictionaryName))
                                 : UnreadLine(dictionary, input.dictionaryName)}) {
      if (!line.empty()) input.errors.push_back(std::move(line));
    }
  }
  input.model = std::move(model.bytes);
  input.dictionary = std::move(dictionary.bytes);
  return input;
}

// The sample or a text description, as the model file and dictionary it
// stands for; false (message printed) when the text does not read.
bool DescribedInput(const Options& options, CheckInput& input, std::ostream& err) {
  drive::ModelDescription description;
  if (options.model.empty()) {
    description = drive::SampleModel();
  } else {
    const disk::WholeFile text = disk::ReadWholeFile(options.model);
    if (!text.Read()) {
      err << disk::FaultLine(text, options.model) << "\n";
      return false;
    }
    try {
      description = drive::ParseModelDescription(text.bytes, options.model);
    } catch (const drive::ModelError& e) {
      err << e.what() << "\n";
      return false;
    }
  }
  drive::DescribedFiles files = drive::WriteDescribedFiles(description);
  input.model = std::move(files.model);
  input.dictionary = std::move(files.dictionary);
  input.modelName = description.name;
  input.dictionaryName = description.name;
  input.description = std::move(description);
  return true;
}

// A settings file's bytes; none (message printed) when it cannot be read.
std::optional<std::string> ReadSettings(const std::string& path, std::ostream& err) {
  disk::WholeFile file = disk::ReadWholeFile(path);
  if (file.Read()) return std::move(file.bytes);
  err << kProgramName << ": " << disk::FaultLine(file, path) << "\n";
  return std::nullopt;
}

// The car read once and through the one check, then, when it would light,
// driven by the real plugin; only their results are printed and drawn here.
// The check's lines and the drive's heading are printed before the drive
// starts, which takes a while.
int RunModel(const Options& options, check::DriveRunner drive, std::ostream& out, std::ostream& err) {
  CheckInput input;
  if (IsModelFile(options.model)) {
    input = ModelFileInput(options);
  } else if (!DescribedInput(options, input, err)) {
    return 1;
  }
  std::optional<std::string> settings, reloadSettings;
  for (const auto& [path, bytes] : {std::pair{&options.ini, &settings}, std::pair{&options.reloadIni, &reloadSettings}}) {
    if (path->empty()) continue;
    *bytes = ReadSettings(*path, err);
    if (!*bytes) return 1;
  }
  const bool described = input.description.has_value();
  if (!input.errors.empty()) {
    for (const std::string& message : input.errors) err << message << "\n";
    std::error_code error;
    if (!described && options.txd.empty() && !fs::exists(input.dictionaryName, error)) {
      err << kProgramName << ": the texture dictionary is looked for beside the model; give it with --txd FILE\n";
    }
    return 1;
  }

  check::CheckOptions checkOptions;
  if (settings) checkOptions.settings = *settings;
  if (reloadSettings) checkOptions.reloadSettings = *reloadSettings;
  checkOptions.reloadAt = options.reloadAt;
  if (options.modelId >= 0) checkOptions.modelNumber = static_cast<std::uint16_t>(options.modelId);
  checkOptions.stage = options.stage;
  checkOptions.sirenPattern = options.sirenPattern;
  checkOptions.strobePattern = options.strobePattern;
  // A description's own patterns stand in its model's section, unless settings replace them.
  if (described && !settings) checkOptions.patternEdits = drive::PatternSettings(*input.description);
  checkOptions.key = options.key;
  checkOptions.ms = options.ms;
  checkOptions.fps = options.fps;
  checkOptions.plugin = options.plugin;
  checkOptions.drive = false;
  // The page shows the car in 3D.
  checkOptions.drawable = true;
  // The car read once: the check, the drive and the page all take it.
  const check::Car car =
      check::ReadCar(std::move(input.model), input.modelName, std::move(input.dictionary), input.dictionaryName);
  check::CheckResult result = check::Check(car, checkOptions);
  if (!result.errors.empty()) {
    for (const std::string& message : result.errors) err << message << "\n";
    return 1;
  }

  // A described model shows its verdict only when it never lights, and
  // without the files' names, which it has none of.
  const bool lights = result.verdict.AnyLights();
  // A check that names damage in the files ends with 1, whatever else it did.
  const int done = result.verdict.damage.empty() ? 0 : 1;
  const std::string notes = !described ? result.notes : lights ? "" : drive::VerdictText(result.verdict);
  // The page shows the verdict as the checker page's table.
  const picture::PageVerdict pageVerdict{notes, &result.words};
  if (!options.driveOnly) {
    // Lines about the pattern options name no file.
    for (const std::string& line : result.settingsLines) {
      const bool field = (options.sirenPattern && line == result.sirenProblem) ||
                         (options.strobePattern && line == result.strobeProblem);
      out << (field || options.ini.empty() ? "" : options.ini + ": ") << line << "\n";
    }
    if (described || lights) {
      for (const std::string& line : result.reloadSettingsLines) out << options.reloadIni << ": " << line << "\n";
    }
    if (!notes.empty()) out << notes << "\n";
  }
  if (!lights) {
    // A drive would only show every node dark; the picture still shows where they are.
    out << "no drive: nothing on this car would light\n";
    const std::string page =
        picture::RenderPage(result.timeline, result.scene, pageVerdict, picture::DrawableBytes(result.drawable));
    return WriteFile(PagePath(options), page, out, err) ? done : 1;
  }
  if (drive == nullptr) return kDriveDue;

  std::string name;
  std::string siren, strobe;
  std::size_t stages = std::max<std::size_t>(1, result.stageNames.size());
  if (described) {
    name = input.description->name;
    siren = result.sirenPatternRead;
    strobe = result.strobePatternRead;
  } else {
    // A stage picked alone is named in the heading; a pattern the plugin ignores does not run.
    const auto stage = static_cast<std::size_t>(options.stage);
    const bool alone = stage >= 1 && stage <= result.stageNames.size();
    name = fs::path(options.model).filename().string();
    if (alone) {
      name += ", light stage " + std::to_string(stage) + " alone (" + result.stageNames[stage - 1] + ")";
      stages = 1;
    } else {
      siren = result.sirenProblem.empty() ? result.sirenPattern : "";
      strobe = result.strobeProblem.empty() ? result.strobePattern : "";
    }
  }
  out << DriveHeading(name, checkOptions.modelNumber, siren, strobe, stages, options, drive::DriveSettings{}.stageKey,
                      reloadSettings ? drive::DriveSettings{}.reloadKey : 0)
      << std::flush;
  try {
    check::Drive(car, result, drive);
  } catch (const drive::DriveError& e) {
    err << kProgramName << ": " << e.what() << "\n";
    return 1;
  }
  return WriteDrive(options, result.timeline, result.scene, pageVerdict, picture::DrawableBytes(result.drawable), out,
                    err)
             ? done
             : 1;
}

}  // namespace

int RunPreview(const std::vector<std::string>& arguments, const Options& defaults, std::ostream& out,
               std::ostream& err, check::DriveRunner drive) {
  Options options;
  try {
    options = ParseOptions(arguments, defaults);
  } catch (const UsageError& e) {
    err << kProgramName << ": " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    out << HelpText(defaults);
    return 0;
  }
  if (!options.archive.empty()) return RunPackCheck(options, out, err);
  if (options.pieces) return RunPieces(options, out, err);
  if (!options.mend.empty()) return RunMend(options, out, err);
  return RunModel(options, drive, out, err);
}

namespace {

// The timeline as text, its SVG, the page and the PNG, and the summary.
bool WriteDrive(const Options& options, const drive::Timeline& timeline, const picture::Scene& scene,
                const picture::PageVerdict& verdict, const std::string& drawable, std::ostream& out,
                std::ostream& err) {
  out << picture::RenderText(timeline) << "\n";
  const fs::path svg(options.svg);
  if (!WriteFile(svg, picture::RenderSvg(timeline), out, err)) return false;
  if (!WriteFile(PagePath(options), picture::RenderPage(timeline, scene, verdict, drawable), out, err)) return false;
  const fs::path png = fs::path(svg).replace_extension(".png");
  if (!options.png) {
    // The caller makes it.
  } else if (png == svg) {
    out << "no PNG: the SVG's own name ends in .png\n";
  } else if (WritePng(svg.string(), png.string())) {
    out << "wrote " << png.generic_string() << "\n";
  } else {
    out << "no PNG: neither rsvg-convert nor convert could make one here\n";
  }
  out << drive::Summary(timeline) << std::endl;
  return true;
}

}  // namespace

}  // namespace cli
