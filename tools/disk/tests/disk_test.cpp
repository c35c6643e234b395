// Whole files from disk: every byte of a file that reads, and one line for
// each reason one does not, a file past the readers' limit refused unread.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "disk/disk.hpp"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
  static const fs::path folder = [] {
    const fs::path at = fs::path(testing::TempDir()) / "kestrune-disk-test";
    fs::remove_all(at);
    fs::create_directories(at / "folder");
    return at;
  }();
  return folder;
}

std::string Write(const std::string& name, const std::string& bytes) {
  const fs::path path = Folder() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(Disk, ReadsEveryByteOfAFile) {
  // Past one read's buffer, with bytes a text mode would change or stop at.
  std::string bytes;
  for (std::size_t i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7) % 256);
  bytes += "\r\n\x1a";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"binary.dff", bytes}, {"empty.txt", ""}, {"short.ini", "[Model 596]\r\nSirenPattern=l200\r\n"}};
  for (const auto& c : cases) {
    const disk::WholeFile file = disk::ReadWholeFile(Write(c.name, c.bytes));
    ASSERT_TRUE(file.Read()) << c.name;
    EXPECT_EQ(file.bytes, c.bytes) << c.name;
    EXPECT_EQ(file.size, c.bytes.size()) << c.name;
    EXPECT_EQ(disk::FaultLine(file, c.name), "") << c.name;
  }
}

TEST(Disk, SaysWhyAFileIsNotRead) {
  const std::string missing = (Folder() / "missing.txt").string();
  const std::string folder = (Folder() / "folder").string();
  const struct {
    std::string path;
    disk::Fault fault;
    std::string line;
  } cases[] = {
      {missing, disk::Fault::missing, missing + ": no such file"},
      {(Folder() / "missing" / "car.dff").string(), disk::Fault::missing,
       (Folder() / "missing" / "car.dff").string() + ": no such file"},
      {folder, disk::Fault::notAFile, folder + ": not a file"},
  };
  for (const auto& c : cases) {
    const disk::WholeFile file = disk::ReadWholeFile(c.path);
    EXPECT_EQ(file.fault, c.fault) << c.path;
    EXPECT_EQ(file.bytes, "") << c.path;
    EXPECT_EQ(disk::FaultLine(file, c.path), c.line);
  }
}

// Sparse: the size is there without the bytes being written, and none is read.
TEST(Disk, RefusesAFilePastTheLimitUnread) {
  const std::string path = Write("huge.dff", "");
  fs::resize_file(path, std::uint64_t{3} << 30);
  const disk::WholeFile file = disk::ReadWholeFile(path);
  EXPECT_EQ(file.fault, disk::Fault::tooLarge);
  EXPECT_EQ(file.size, std::uint64_t{3} << 30);
  EXPECT_LT(file.bytes.capacity(), 1024u) << "nothing read";
  EXPECT_EQ(disk::FaultLine(file, "huge.dff"),
            "huge.dff: 3072 MB, more than the tools read whole (64 MB at most); not read");

  fs::resize_file(path, (std::uint64_t{64} << 20) + 1);
  EXPECT_EQ(disk::FaultLine(disk::ReadWholeFile(path), "huge.dff"),
            "huge.dff: 65 MB, more than the tools read whole (64 MB at most); not read");
  fs::remove(path);
}

}  // namespace
