#pragma once
// The plugin's small text log, "Kestrune.log", written only when asked for.

#include <fstream>

namespace shell {

extern std::ofstream logStream;
extern bool logEnabled;  // set once at start-up; nothing touches the log while it is false

// Opens the log in the current folder, truncating it, and writes the version
// line. A log that cannot be opened stays silent.
void OpenLog();

}  // namespace shell
