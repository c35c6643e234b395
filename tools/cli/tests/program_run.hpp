#pragma once
// The command line run in this test program's process, and whole files read
// and written, for the tests of what its runs write.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program.hpp"

namespace cli {

struct Outcome {
  int status;
  std::string out, err;
};

// `svg`: where the run's picture goes, a file of the test's own.
inline Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& svg) {
  std::ostringstream out, err;
  Options defaults;
  defaults.svg = (std::filesystem::temp_directory_path() / svg).string();
  const int status = RunPreview(arguments, defaults, out, err);
  return {status, out.str(), err.str()};
}

inline std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace cli
