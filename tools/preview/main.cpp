// The preview drive: runs the plugin in the test host over a scripted drive and
// shows the light timeline in the terminal, as SVG and, where a converter is
// at hand, as PNG.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "drive.hpp"
#include "model_description.hpp"
#include "options.hpp"
#include "timeline.hpp"

namespace fs = std::filesystem;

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

}  // namespace

int main(int argc, char** argv) {
  preview::Options defaults;
  defaults.svg = KESTRUNE_PREVIEW_SVG;
  defaults.plugin = KESTRUNE_PLUGIN;
  preview::Options options;
  try {
    options = preview::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), defaults);
  } catch (const preview::UsageError& e) {
    std::cerr << "kestrune_preview: " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << preview::HelpText(defaults);
    return 0;
  }

  preview::DriveSettings settings;
  try {
    settings.model = options.model.empty() ? preview::SampleModel() : preview::ReadModelDescription(options.model);
  } catch (const preview::ModelError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  settings.plugin = options.plugin;
  settings.key = options.key;
  settings.ms = options.ms;
  settings.fps = options.fps;
  settings.script = preview::DefaultScript(options.ms);

  std::cout << "Kestrune preview: " << settings.model.name << ", plugin " << settings.plugin << ", key 0x"
            << std::hex << std::uppercase << settings.key << std::dec << ", " << settings.ms << " ms at "
            << settings.fps << " fps\n"
            << std::flush;
  preview::Timeline timeline;
  try {
    timeline = preview::Drive(settings);
  } catch (const preview::DriveError& e) {
    std::cerr << "kestrune_preview: " << e.what() << "\n";
    return 1;
  }
  std::cout << preview::RenderText(timeline) << "\n";

  const fs::path svg(options.svg);
  std::error_code error;
  if (svg.has_parent_path()) fs::create_directories(svg.parent_path(), error);
  {
    std::ofstream out(svg, std::ios::binary);
    out << preview::RenderSvg(timeline);
    out.close();
    if (!out) {
      std::cerr << "kestrune_preview: cannot write " << options.svg << "\n";
      return 1;
    }
  }
  std::cout << "wrote " << options.svg << "\n";
  const std::string png = fs::path(svg).replace_extension(".png").string();
  if (fs::path(png) == svg) {
    std::cout << "no PNG: the SVG's own name ends in .png\n";
  } else if (WritePng(options.svg, png)) {
    std::cout << "wrote " << png << "\n";
  } else {
    std::cout << "no PNG: neither rsvg-convert nor convert could make one here\n";
  }
  std::cout << preview::Summary(timeline) << std::endl;
  return 0;
}
