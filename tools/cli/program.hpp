#pragma once
// The whole drive program behind its command line, with its output streams
// passed in so that it can be run and checked without a process of its own.

#include <ostream>
#include <string>
#include <vector>

#include "cli/options.hpp"

namespace preview {

// `arguments` without the program name; returns the exit status: 0 done,
// 1 a file or the drive failed, 2 the command line is wrong.
int RunPreview(const std::vector<std::string>& arguments, const Options& defaults, std::ostream& out,
               std::ostream& err);

}  // namespace preview
