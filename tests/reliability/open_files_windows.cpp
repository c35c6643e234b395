// The C runtime's open files (the plugin opens its log through the same
// runtime DLL as the test host), and the process's count of system handles.
#include <windows.h>
#include <io.h>

#include "open_files.hpp"

namespace kestrune_reliability {

std::vector<std::string> OpenFiles() {
  std::vector<std::string> files;
  for (int descriptor = 0; descriptor < 2048; ++descriptor) {
    if (_get_osfhandle(descriptor) != -1) files.push_back("descriptor " + std::to_string(descriptor));
  }
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles)) files.push_back("handles " + std::to_string(handles));
  return files;
}

}  // namespace kestrune_reliability
