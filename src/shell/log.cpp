#include "shell/log.hpp"

namespace shell {

bool logEnabled = false;

void OpenLog() {
  // Text mode: each line feed reaches the file as the system's line end.
  logStream.open("Kestrune.log", std::ios::out | std::ios::trunc);
  logStream << "Version: 1.0" << std::endl;
}

}  // namespace shell
