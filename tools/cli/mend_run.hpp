#pragma once
// `--model car.dff --mend DIR`: the car mended, written to DIR under its
// files' own names, and the mended files' verdict printed.

#include <ostream>

#include "cli/options.hpp"

namespace cli {

int RunMend(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
