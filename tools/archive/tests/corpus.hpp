#pragma once
// Leaves what a test reads in the folder KESTRUNE_PACK_CORPUS names, if set:
// the fuzzers start from these files. "archive-…" and "list-…" go to the two
// fuzzers.
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace archive::testing {

inline std::string_view Keep(const std::string& name, std::string_view bytes) {
  static int count = 0;
  if (const char* folder = std::getenv("KESTRUNE_PACK_CORPUS")) {
    std::ofstream(std::string(folder) + "/" + name + "-" + std::to_string(++count), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return bytes;
}

}  // namespace archive::testing
