#pragma once
// The files this process holds open, to show that the plugin closed its own.

#include <string>
#include <vector>

namespace kestrune_reliability {

// One entry per open file, sorted; only compared with an earlier call.
std::vector<std::string> OpenFiles();

}  // namespace kestrune_reliability
