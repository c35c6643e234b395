#pragma once
// The preview program's check of a whole pack (--archive): the pack check's
// steps (tools/pack) over files read with seeks, printed as one table.

#include <ostream>

#include "cli/options.hpp"

namespace cli {

// 0 when the table is printed, whatever the cars' outcomes; 1 when a file
// given cannot be read, an archive given could not be read at all, or a
// mend's files are not written.
int RunPackCheck(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace cli
