#include "program.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "drive.hpp"
#include "lights/light_pattern.hpp"
#include "model_description.hpp"
#include "model_file.hpp"
#include "modelfile/verdict.hpp"
#include "pack_run.hpp"
#include "page.hpp"
#include "scene.hpp"
#include "settings_patterns.hpp"
#include "shell/ini_file.hpp"
#include "timeline.hpp"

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

// What the page shows besides the drive, and whether there is a drive at all.
struct Picture {
  Scene scene;
  std::string notes;        // the verdict of a model file
  std::string neverLights;  // non-empty: the car cannot light, so nothing is driven
};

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
    err << "kestrune_preview: cannot write " << path.string() << "\n";
    return false;
  }
  out << "wrote " << path.string() << "\n";
  return true;
}

// Reads the model file and its dictionary, prints the verdict and sets the
// drive up with the file's own structure; false (messages printed) when a
// file cannot be read.
bool PrepareModelFile(const Options& options, DriveSettings& settings, Picture& picture, std::ostream& out,
                      std::ostream& err) {
  const std::string dictionary = options.txd.empty() ? DictionaryBeside(options.model) : options.txd;
  const ModelFiles files = ReadModelFiles(options.model, dictionary);
  if (!files.errors.empty()) {
    for (const std::string& message : files.errors) err << message << "\n";
    std::error_code error;
    if (options.txd.empty() && !fs::exists(dictionary, error)) {
      err << "kestrune_preview: the texture dictionary is looked for beside the model; give it with --txd FILE\n";
    }
    return false;
  }
  const StageReadings patterns(settings.model);
  const modelfile::Verdict verdict = modelfile::JudgeStages(files.model, files.dictionary, patterns.View());
  picture.notes = "Model " + options.model + ", texture dictionary " + dictionary + "\n" + VerdictText(verdict);
  out << picture.notes << "\n";
  picture.neverLights = verdict.neverLights;
  picture.scene = SceneOf(files.model);
  settings.model.name = fs::path(options.model).filename().string();
  settings.hostModel = HostModelOf(files.model, files.dictionary);
  return true;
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

  DriveSettings settings;
  if (IsModelFile(options.model)) {
    settings.model = ModelDescription{};
  } else {
    try {
      settings.model = options.model.empty() ? SampleModel() : ReadModelDescription(options.model);
    } catch (const ModelError& e) {
      err << e.what() << "\n";
      return 1;
    }
  }
  if (options.modelId >= 0) settings.modelIndex = static_cast<std::uint16_t>(options.modelId);
  if (!options.ini.empty() && !TakeIniPatterns(options.ini, options, settings.model, out, err)) return 1;
  if (!options.reloadIni.empty()) {
    settings.reloaded = settings.model;
    if (!TakeIniPatterns(options.reloadIni, options, *settings.reloaded, out, err)) return 1;
  }
  Picture picture;
  if (IsModelFile(options.model)) {
    if (!PrepareModelFile(options, settings, picture, out, err)) return 1;
  } else {
    picture.scene = SceneOf(settings.model);
    const ModelFiles files = FilesOf(settings.model);
    const StageReadings patterns(settings.model);
    const modelfile::Verdict verdict = modelfile::JudgeStages(files.model, files.dictionary, patterns.View());
    picture.neverLights = verdict.neverLights;
    if (!picture.neverLights.empty()) {
      picture.notes = VerdictText(verdict);
      out << picture.notes << "\n";
    }
  }
  const fs::path page = PagePath(options);
  if (!picture.neverLights.empty()) {
    // A drive would only show every node dark; the picture still shows where they are.
    out << "no drive: nothing on this car would light\n";
    Timeline still;
    still.title = settings.model.name;
    for (const NodePlace& node : picture.scene.nodes) still.rows.push_back(node.name);
    return WriteFile(page, RenderPage(still, picture.scene, picture.notes), out, err) ? 0 : 1;
  }
  settings.plugin = options.plugin;
  settings.key = options.key;
  settings.ms = options.ms;
  settings.fps = options.fps;
  settings.script = DefaultScript(options.ms, settings.model.StageCount() > 1);
  if (settings.reloaded) {
    const std::uint32_t slot = options.ms / 6;
    const auto at = options.reloadAt >= 0 ? static_cast<std::uint32_t>(options.reloadAt) : slot + slot * 3 / 4;
    settings.script.push_back({at, EventKind::Reload});
  }

  out << "Kestrune preview: " << settings.model.name << ", model " << settings.modelIndex;
  if (!settings.model.sirenPattern.empty()) out << ", siren pattern \"" << settings.model.sirenPattern << "\"";
  if (!settings.model.strobePattern.empty()) out << ", strobe pattern \"" << settings.model.strobePattern << "\"";
  if (settings.model.StageCount() > 1) {
    out << ", " << settings.model.StageCount() << " light stages (stage key 0x" << std::hex << std::uppercase
        << settings.stageKey << std::dec << ")";
  }
  if (settings.reloaded) {
    out << ", reload key 0x" << std::hex << std::uppercase << settings.reloadKey << std::dec << " with "
        << options.reloadIni;
  }
  out << ", plugin " << settings.plugin << ", key 0x" << std::hex
      << std::uppercase << settings.key << std::dec << ", " << settings.ms << " ms at " << settings.fps << " fps\n"
      << std::flush;
  Timeline timeline;
  try {
    timeline = Drive(settings);
  } catch (const DriveError& e) {
    err << "kestrune_preview: " << e.what() << "\n";
    return 1;
  }
  out << RenderText(timeline) << "\n";

  const fs::path svg(options.svg);
  std::error_code error;
  if (svg.has_parent_path()) fs::create_directories(svg.parent_path(), error);
  {
    std::ofstream file(svg, std::ios::binary);
    file << RenderSvg(timeline);
    file.close();
    if (!file) {
      err << "kestrune_preview: cannot write " << options.svg << "\n";
      return 1;
    }
  }
  out << "wrote " << options.svg << "\n";
  if (!WriteFile(page, RenderPage(timeline, picture.scene, picture.notes), out, err)) return 1;
  const std::string png = fs::path(svg).replace_extension(".png").string();
  if (fs::path(png) == svg) {
    out << "no PNG: the SVG's own name ends in .png\n";
  } else if (WritePng(options.svg, png)) {
    out << "wrote " << png << "\n";
  } else {
    out << "no PNG: neither rsvg-convert nor convert could make one here\n";
  }
  out << Summary(timeline) << std::endl;
  return 0;
}

}  // namespace preview
