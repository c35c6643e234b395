// The preview drive: runs the plugin in the test host over a scripted drive and
// shows the light timeline in the terminal, as SVG and, where a converter is
// at hand, as PNG. The 32-bit builds only, where the test host loads the plugin.
#include <iostream>
#include <string>
#include <vector>

#include "cli/program.hpp"
#include "drive/drive.hpp"

int main(int argc, char** argv) {
  cli::Options defaults;
  defaults.svg = KESTRUNE_PREVIEW_SVG;
  defaults.plugin = KESTRUNE_PLUGIN;
  return cli::RunPreview(std::vector<std::string>(argv + 1, argv + argc), defaults, std::cout, std::cerr, drive::Drive);
}
