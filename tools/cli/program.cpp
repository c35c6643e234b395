#include "cli/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <variant>

#include "check/check.hpp"
#include "drive/drive.hpp"
#include "lights/light_pattern.hpp"
#include "modelfile/text_model.hpp"
#include "drive/model_file.hpp"
#include "modelfile/reader.hpp"
#include "verdict/verdict.hpp"
#include "cli/pack_run.hpp"
#include "picture/page.hpp"
#include "picture/timeline_drawing.hpp"
#include "picture/scene.hpp"
#include "drive/settings_patterns.hpp"
#include "shell/ini_file.hpp"
#include "drive/timeline.hpp"

namespace fs = std::filesystem;

namespace preview {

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
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) {
    err << "kestrune_preview: cannot write " << path.generic_string() << "\n";
    return false;
  }
  out << "wrote " << path.generic_string() << "\n";
  return true;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A model file's or dictionary's bytes; none when it cannot be opened or is
// past the readers' limit, which is never read (the readers then say why).
std::optional<std::string> ReadModelBytes(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (!error && !modelfile::SizeRefusal(size, path).empty()) return std::nullopt;
  return ReadBytes(path);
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

bool WriteDrive(const Options& options, const Timeline& timeline, const Scene& scene, const std::string& notes,
                std::ostream& out, std::ostream& err);

// A model file and its dictionary through the one check, with the real
// plugin driving; only its result is printed and drawn here.
int RunModelFile(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string dictionary = options.txd.empty() ? DictionaryBeside(options.model) : options.txd;
  const std::optional<std::string> modelBytes = ReadModelBytes(options.model);
  const std::optional<std::string> dictionaryBytes = ReadModelBytes(dictionary);
  std::optional<std::string> settingsBytes, reloadBytes;
  for (const auto& [path, bytes] : {std::pair{&options.ini, &settingsBytes}, std::pair{&options.reloadIni, &reloadBytes}}) {
    if (path->empty()) continue;
    *bytes = ReadBytes(*path);
    if (!*bytes) {
      err << "kestrune_preview: cannot open " << *path << "\n";
      return 1;
    }
  }
  check::CheckOptions checkOptions;
  if (settingsBytes) checkOptions.settings = *settingsBytes;
  if (reloadBytes) checkOptions.reloadSettings = *reloadBytes;
  checkOptions.reloadAt = options.reloadAt;
  if (options.modelId >= 0) checkOptions.modelNumber = static_cast<std::uint16_t>(options.modelId);
  checkOptions.stage = options.stage;
  checkOptions.sirenPattern = options.sirenPattern;
  checkOptions.strobePattern = options.strobePattern;
  checkOptions.key = options.key;
  checkOptions.ms = options.ms;
  checkOptions.fps = options.fps;
  checkOptions.plugin = options.plugin;
  checkOptions.runner = Drive;
  check::CheckResult result;
  if (modelBytes && dictionaryBytes) {
    try {
      result = check::CheckModel(*modelBytes, options.model, *dictionaryBytes, dictionary, checkOptions);
    } catch (const DriveError& e) {
      err << "kestrune_preview: " << e.what() << "\n";
      return 1;
    }
  } else {
    // Both files are named when both are at fault.
    const modelfile::ModelResult model = modelfile::ReadModelFile(options.model);
    const modelfile::DictionaryResult read = modelfile::ReadDictionaryFile(dictionary);
    if (const auto* error = std::get_if<modelfile::ReadError>(&model)) result.errors.push_back(error->message);
    if (const auto* error = std::get_if<modelfile::ReadError>(&read)) result.errors.push_back(error->message);
  }
  if (!result.errors.empty()) {
    for (const std::string& message : result.errors) err << message << "\n";
    std::error_code error;
    if (options.txd.empty() && !fs::exists(dictionary, error)) {
      err << "kestrune_preview: the texture dictionary is looked for beside the model; give it with --txd FILE\n";
    }
    return 1;
  }
  // Lines about the pattern options name no file.
  for (const std::string& line : result.settingsLines) {
    const bool field = (options.sirenPattern && line == result.sirenProblem) ||
                       (options.strobePattern && line == result.strobeProblem);
    out << (field || options.ini.empty() ? "" : options.ini + ": ") << line << "\n";
  }
  for (const std::string& line : result.reloadSettingsLines) out << options.reloadIni << ": " << line << "\n";
  out << result.notes << "\n";
  if (!result.Driven()) {
    out << "no drive: nothing on this car would light\n";
    return WriteFile(PagePath(options), RenderPage(result.timeline, result.scene, result.notes), out, err) ? 0 : 1;
  }
  // A stage picked alone is named in the heading; a pattern the plugin ignores does not run.
  const auto stage = static_cast<std::size_t>(options.stage);
  const bool alone = stage >= 1 && stage <= result.stageNames.size();
  const auto running = [&](const std::string& pattern, const std::string& problem) {
    return problem.empty() && !alone ? pattern : std::string();
  };
  std::string name = fs::path(options.model).filename().string();
  if (alone) name += ", light stage " + std::to_string(stage) + " alone (" + result.stageNames[stage - 1] + ")";
  out << DriveHeading(name, checkOptions.modelNumber, running(result.sirenPattern, result.sirenProblem),
                      running(result.strobePattern, result.strobeProblem),
                      alone ? 1 : std::max<std::size_t>(1, result.stageNames.size()), options,
                      DriveSettings{}.stageKey, checkOptions.reloadSettings ? DriveSettings{}.reloadKey : 0);
  return WriteDrive(options, result.timeline, result.scene, result.notes, out, err) ? 0 : 1;
}

// Takes the patterns of the settings' section for the model as the plugin
// reads them: a pattern it would ignore is reported as its log would, and the
// default cycle runs instead. False (message printed) when the file cannot be read.
bool TakeIniPatterns(const std::string& path, const Options& options, ModelDescription& model, std::ostream& out,
                     std::ostream& err) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    err << "kestrune_preview: cannot open " << path << "\n";
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const shell::IniFile ini = shell::IniFile::FromText(text);
  for (const std::string& line : TakeSettingsPatterns(ini, static_cast<std::uint16_t>(options.modelId), model)) {
    out << path << ": " << line << "\n";
  }
  return true;
}

}  // namespace

int RunPreview(const std::vector<std::string>& arguments, const Options& defaults, std::ostream& out,
               std::ostream& err) {
  Options options;
  try {
    options = ParseOptions(arguments, defaults);
  } catch (const UsageError& e) {
    err << "kestrune_preview: " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    out << HelpText(defaults);
    return 0;
  }
  if (!options.archive.empty()) return RunPackCheck(options, out, err);

  if (IsModelFile(options.model)) return RunModelFile(options, out, err);

  DriveSettings settings;
  try {
    settings.model = options.model.empty() ? SampleModel() : ReadModelDescription(options.model);
  } catch (const ModelError& e) {
    err << e.what() << "\n";
    return 1;
  }
  if (options.modelId >= 0) settings.modelIndex = static_cast<std::uint16_t>(options.modelId);
  if (!options.ini.empty() && !TakeIniPatterns(options.ini, options, settings.model, out, err)) return 1;
  if (!options.reloadIni.empty()) {
    settings.reloaded = settings.model;
    if (!TakeIniPatterns(options.reloadIni, options, *settings.reloaded, out, err)) return 1;
  }
  const Scene scene = SceneOf(settings.model);
  const ModelFiles files = FilesOf(settings.model);
  const StageReadings patterns(settings.model);
  const modelfile::Verdict verdict = modelfile::JudgeStages(files.model, files.dictionary, patterns.View());
  if (!verdict.AnyLights()) {
    const std::string notes = VerdictText(verdict);
    out << notes << "\n";
    // A drive would only show every node dark; the picture still shows where they are.
    out << "no drive: nothing on this car would light\n";
    Timeline still;
    still.title = settings.model.name;
    for (const NodePlace& node : scene.nodes) still.rows.push_back(node.name);
    return WriteFile(PagePath(options), RenderPage(still, scene, notes), out, err) ? 0 : 1;
  }
  settings.plugin = options.plugin;
  settings.key = options.key;
  settings.ms = options.ms;
  settings.fps = options.fps;
  settings.script = DefaultScript(options.ms, settings.model.StageCount() > 1);
  if (settings.reloaded) settings.script.push_back({ReloadMs(options.ms, options.reloadAt), EventKind::Reload});
  out << DriveHeading(settings.model.name, settings.modelIndex, settings.model.sirenPattern,
                      settings.model.strobePattern, settings.model.StageCount(), options, settings.stageKey,
                      settings.reloaded ? settings.reloadKey : 0)
      << std::flush;
  Timeline timeline;
  try {
    timeline = Drive(settings);
  } catch (const DriveError& e) {
    err << "kestrune_preview: " << e.what() << "\n";
    return 1;
  }
  return WriteDrive(options, timeline, scene, "", out, err) ? 0 : 1;
}

namespace {

// The timeline as text, its SVG, the page and the PNG, and the summary.
bool WriteDrive(const Options& options, const Timeline& timeline, const Scene& scene, const std::string& notes,
                std::ostream& out, std::ostream& err) {
  out << RenderText(timeline) << "\n";
  const fs::path svg(options.svg);
  if (!WriteFile(svg, RenderSvg(timeline), out, err)) return false;
  if (!WriteFile(PagePath(options), RenderPage(timeline, scene, notes), out, err)) return false;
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
  out << Summary(timeline) << std::endl;
  return true;
}

}  // namespace

}  // namespace preview
