// The command line's check for the machine's own processor: the same program
// as the preview drive (its options, its output) but without the test host,
// so without a drive of the real plugin. It checks a pack (--archive) and
// gives a model's verdict at the machine's own speed; where the model would
// light it stops with status 3 (cli::kDriveDue), and scripts/run has the
// 32-bit preview program drive it.
#include <iostream>
#include <string>
#include <vector>

#include "cli/program.hpp"

int main(int argc, char** argv) {
  cli::Options defaults;
  defaults.svg = KESTRUNE_PREVIEW_SVG;
  defaults.plugin = KESTRUNE_PLUGIN;
  return cli::RunPreview(std::vector<std::string>(argv + 1, argv + argc), defaults, std::cout, std::cerr);
}
