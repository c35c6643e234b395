#pragma once
// The whole drive program behind its command line, with its output streams
// passed in so that it can be run and checked without a process of its own.
// It parses the options, hands the files' bytes to the one check (or the
// pack's check) and prints and draws what comes back.

#include <ostream>
#include <string>
#include <vector>

#include "check/check.hpp"
#include "cli/options.hpp"

namespace cli {

// The status when the check is printed and the model would light, but the
// program has no drive of the real plugin: a build for the machine's own
// processor, which cannot load the 32-bit plugin, stops there and leaves the
// drive to the 32-bit program (scripts/run runs it with --drive-only).
constexpr int kDriveDue = 3;

// `arguments` without the program name; returns the exit status: 0 done,
// 1 a file or the drive failed or the verdict names damage in a file, 2 the
// command line is wrong, kDriveDue as above. `drive` runs the real plugin's drive (drive::Drive, where the
// program is built with the test host); none: the program drives nothing.
int RunPreview(const std::vector<std::string>& arguments, const Options& defaults, std::ostream& out,
               std::ostream& err, check::DriveRunner drive = nullptr);

}  // namespace cli
