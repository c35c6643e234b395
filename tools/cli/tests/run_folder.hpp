#pragma once
// A folder of this test program's run, so that runs of several builds at once
// do not share fixtures; removed with everything in it when the program ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace cli {

inline std::filesystem::path RunFolder(const std::string& program) {
  struct Owned {
    std::filesystem::path path;
    explicit Owned(const std::string& program) {
      std::ostringstream name;
      name << program << "-" << std::hex << std::random_device{}() << std::random_device{}();
      path = std::filesystem::path(testing::TempDir()) / name.str();
      std::filesystem::create_directories(path);
    }
    ~Owned() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Owned folder(program);
  return folder.path;
}

}  // namespace cli
