// Every open descriptor of the process and what it refers to.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "open_files.hpp"

namespace kestrune_reliability {

std::vector<std::string> OpenFiles() {
  std::vector<std::string> files;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return {"/proc/self/fd cannot be read"};
  // opendir holds a descriptor itself, which would otherwise be listed as an open file.
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == std::to_string(own)) continue;
    char target[PATH_MAX];
    const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    // readlink adds no terminating null, so the length sets the string's end. An unreadable link
    // still gets an entry, which keeps the number of files right.
    files.push_back(length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?");
  }
  closedir(dir);
  // readdir promises no order, and the lists are compared whole.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace kestrune_reliability
