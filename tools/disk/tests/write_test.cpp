// Written files: whole or not at all. Files staged together are all in place
// or none is; a failure leaves no temporary file and says why; an archive's
// copy keeps a sparse source's holes and refuses a source shorter than its
// directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk/system.hpp"
#include "disk/write.hpp"

#if defined(__linux__)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

namespace fs = std::filesystem;

// A fresh folder per test.
fs::path Folder() {
  const fs::path at = fs::path(testing::TempDir()) /
                      ("kestrune-write-test-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::remove_all(at);
  fs::create_directories(at);
  return at;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Every name in the folder, sorted: what a run left behind.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string S(const fs::path& path) { return path.string(); }

TEST(Staging, PutsEveryFileInPlaceAndLeavesNoTemporary) {
  const fs::path folder = Folder();
  Write(folder / "car.txd", "old dictionary");
  disk::Staging staging;
  staging.Stage(S(folder / "car.dff"), std::string(200000, 'm'));
  staging.Stage(S(folder / "car.txd"), "new dictionary");
  ASSERT_EQ(staging.PutInPlace(), "");
  EXPECT_EQ(Read(folder / "car.dff"), std::string(200000, 'm'));
  EXPECT_EQ(Read(folder / "car.txd"), "new dictionary");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"car.dff", "car.txd"}));
}

// Two runs writing one file at once each have their own temporary file.
TEST(Staging, TwoWritersOfOneFileDoNotShareATemporary) {
  const fs::path folder = Folder();
  disk::Staging first, second;
  first.Stage(S(folder / "car.dff"), "first");
  second.Stage(S(folder / "car.dff"), "second");
  EXPECT_EQ(first.PutInPlace(), "");
  EXPECT_EQ(Read(folder / "car.dff"), "first");
  EXPECT_EQ(second.PutInPlace(), "");
  EXPECT_EQ(Read(folder / "car.dff"), "second");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"car.dff"});
}

// A pair that fails at any step leaves the folder as it was: no mended file,
// no temporary, the older files untouched, and a line that says so.
TEST(Staging, AFailureLeavesNeitherFileOfAPair) {
  const struct {
    const char* what;
    bool oldModel;   // a model file there before
    bool blockTxd;   // the dictionary's place is a folder: its rename fails
    bool noFolder;   // the dictionary's folder is missing: it is not staged
    std::string reason;
  } cases[] = {
      {"the second cannot be created", false, false, true, ": cannot be written ("},
      {"the second cannot be renamed", false, true, false, ": cannot be put in place ("},
      {"the second cannot be renamed, an older first restored", true, true, false, ": cannot be put in place ("},
  };
  for (const auto& c : cases) {
    const fs::path folder = Folder();
    if (c.oldModel) Write(folder / "car.dff", "old model");
    if (c.blockTxd) {
      fs::create_directories(folder / "car.txd");
      Write(folder / "car.txd" / "inside", "x");
    }
    const fs::path dictionary = c.noFolder ? folder / "missing" / "car.txd" : folder / "car.txd";
    const std::vector<std::string> before = Names(folder);
    disk::Staging staging;
    staging.Stage(S(folder / "car.dff"), "mended model");
    staging.Stage(S(dictionary), "mended dictionary");
    const std::string line = staging.PutInPlace();
    EXPECT_EQ(line.rfind(S(dictionary) + c.reason, 0), 0u) << c.what << ": " << line;
    EXPECT_NE(line.find("; neither " + S(folder / "car.dff") + " nor " + S(dictionary) + " was written"),
              std::string::npos)
        << c.what << ": " << line;
    EXPECT_EQ(Names(folder), before) << c.what;
    EXPECT_EQ(fs::exists(folder / "car.dff"), c.oldModel) << c.what;
    if (c.oldModel) {
      EXPECT_EQ(Read(folder / "car.dff"), "old model") << c.what;
    }
  }
}

TEST(Staging, RefusesASourceShorterThanItsPieces) {
  const fs::path folder = Folder();
  Write(folder / "gta3.img", std::string(5000, 's'));
  Write(folder / "new.img", "older output");
  const std::vector<archive::Segment> pieces = {{false, 0, 0, "head"}, {true, 4, 6000, {}}};
  EXPECT_EQ(disk::WritePieces(S(folder / "new.img"), S(folder / "gta3.img"), pieces),
            S(folder / "new.img") + ": not written: " + S(folder / "gta3.img") +
                " has 5000 bytes, fewer than the 6004 its directory needs");
  EXPECT_EQ(Read(folder / "new.img"), "older output");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"gta3.img", "new.img"}));

  const std::vector<archive::Segment> whole = {{false, 0, 0, "head"}, {true, 4, 4996, {}}, {false, 0, 0, "tail"}};
  ASSERT_EQ(disk::WritePieces(S(folder / "new.img"), S(folder / "gta3.img"), whole), "");
  EXPECT_EQ(Read(folder / "new.img"), "head" + std::string(4996, 's') + "tail");
}

#if defined(__linux__)

struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit now = old;
    now.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// A write that fails halfway (the file size limit stands in for a full disk).
TEST(Staging, AWriteThatFailsHalfwayLeavesNoTemporary) {
  const fs::path folder = Folder();
  Write(folder / "gta3.img", std::string(300000, 's'));
  const std::vector<archive::Segment> pieces = {{false, 0, 0, "head"}, {true, 0, 300000, {}}};
  std::string bytesLine, piecesLine;
  {
    const FileSizeLimit limit(100000);
    disk::Staging staging;
    staging.Stage(S(folder / "car.dff"), "small");
    staging.Stage(S(folder / "car.txd"), std::string(200000, 't'));
    bytesLine = staging.PutInPlace();
    piecesLine = disk::WritePieces(S(folder / "new.img"), S(folder / "gta3.img"), pieces);
  }
  EXPECT_EQ(bytesLine, S(folder / "car.txd") + ": cannot be written (File too large); neither " + S(folder / "car.dff") +
                           " nor " + S(folder / "car.txd") + " was written");
  EXPECT_EQ(piecesLine, S(folder / "new.img") + ": cannot be written (File too large)");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"gta3.img"});
}

// Data, a hole past 4 GiB, data: the copy has the same bytes and the same
// holes, read and written at 64-bit offsets.
TEST(CopyRange, KeepsASparseSourcesHolesAndBytes) {
  const fs::path folder = Folder();
  const std::uint64_t far = std::uint64_t{5} << 30;
  {
    std::FILE* source = std::fopen(S(folder / "gta3.img").c_str(), "wb");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(disk::WriteAt(source, 0, std::string(70000, 'a')), "");
    ASSERT_EQ(disk::WriteAt(source, far, std::string(70000, 'b')), "");
    ASSERT_EQ(std::fclose(source), 0);
  }
  struct stat status {};
  ASSERT_EQ(stat(S(folder / "gta3.img").c_str(), &status), 0);
  if (status.st_blocks * 512 > (std::int64_t{64} << 20)) GTEST_SKIP() << "this file system keeps no holes";

  const std::vector<archive::Segment> pieces = {
      {false, 0, 0, "head"}, {true, 0, far + 70000, {}}, {false, 0, 0, "tail"}};
  ASSERT_EQ(disk::WritePieces(S(folder / "new.img"), S(folder / "gta3.img"), pieces), "");
  ASSERT_EQ(stat(S(folder / "new.img").c_str(), &status), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), 4 + far + 70000 + 4);
  EXPECT_LT(status.st_blocks * 512, std::int64_t{16} << 20) << "the hole stays a hole";
  std::ifstream in(folder / "new.img", std::ios::binary);
  const auto At = [&](std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
  };
  EXPECT_EQ(At(0, 70004), "head" + std::string(70000, 'a'));
  EXPECT_EQ(At(70004, 4096), std::string(4096, '\0'));
  EXPECT_EQ(At(far + 4 - 4096, 4096), std::string(4096, '\0'));
  EXPECT_EQ(At(far + 4, 70004), std::string(70000, 'b') + "tail");
}

// A source whose data ends in holes is read as zeros only as far as the file
// goes: a stretch past its end is a failure, not a gap filled with zeros.
TEST(CopyRange, AStretchPastTheSourcesEndFails) {
  const fs::path folder = Folder();
  Write(folder / "gta3.img", std::string(4096, 'a'));
  fs::resize_file(folder / "gta3.img", 1 << 20);  // a hole to the end
  std::FILE* in = std::fopen(S(folder / "gta3.img").c_str(), "rb");
  std::FILE* out = std::fopen(S(folder / "out.img").c_str(), "wb");
  ASSERT_TRUE(in && out);
  EXPECT_EQ(disk::CopyRange(in, 0, out, 0, 1 << 20), "");
  EXPECT_EQ(disk::CopyRange(in, 4096, out, 0, 1 << 20),
            "the source has 1048576 bytes, fewer than the 1052672 to copy");
  EXPECT_EQ(disk::CopyRange(in, 2 << 20, out, 0, 10), "the source has 1048576 bytes, fewer than the 2097162 to copy");
  std::fclose(in);
  std::fclose(out);
}

// A replaced file keeps its permissions; a place that is a symbolic link is
// written through to the file it names, the link kept, since the link is how
// its owner shares that file (a mod folder linked into a game's).
TEST(Staging, KeepsAReplacedFilesModeAndWritesThroughALink) {
  const fs::path folder = Folder();
  Write(folder / "car.dff", "old model");
  chmod(S(folder / "car.dff").c_str(), 0600);
  fs::create_directories(folder / "elsewhere");
  Write(folder / "elsewhere" / "car.txd", "old dictionary");
  fs::create_symlink("elsewhere/car.txd", folder / "car.txd");
  fs::create_symlink("elsewhere/new.txd", folder / "dangling.txd");
  disk::Staging staging;
  staging.Stage(S(folder / "car.dff"), "new model");
  staging.Stage(S(folder / "car.txd"), "new dictionary");
  staging.Stage(S(folder / "dangling.txd"), "a new file");
  ASSERT_EQ(staging.PutInPlace(), "");
  struct stat status {};
  ASSERT_EQ(stat(S(folder / "car.dff").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(Read(folder / "car.dff"), "new model");
  EXPECT_TRUE(fs::is_symlink(folder / "car.txd"));
  EXPECT_EQ(Read(folder / "elsewhere" / "car.txd"), "new dictionary");
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.txd"));
  EXPECT_EQ(Read(folder / "elsewhere" / "new.txd"), "a new file");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"car.dff", "car.txd", "dangling.txd", "elsewhere"}));
  EXPECT_EQ(Names(folder / "elsewhere"), (std::vector<std::string>{"car.txd", "new.txd"}));
}

// The reason for a folder that cannot be made is the system's own, for that
// folder: a file in the way, a read-only file system.
TEST(MakeFolders, SaysWhyWithTheSystemsReasonForThatFolder) {
  const fs::path folder = Folder();
  Write(folder / "file", "x");
  EXPECT_EQ(disk::MakeFolders(S(folder / "a" / "b")), "");
  EXPECT_TRUE(fs::is_directory(folder / "a" / "b"));
  EXPECT_EQ(disk::MakeFolders(S(folder / "a")), "");
  EXPECT_EQ(disk::MakeFolders(S(folder / "file" / "sub" / "deeper")),
            S(folder / "file" / "sub") + ": cannot be made (Not a directory)");
  fs::create_directories(folder / "mounted");
  if (std::system(("mount -t tmpfs -o size=64k,ro tmpfs " + S(folder / "mounted") + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no file system can be mounted here";
  }
  const std::string line = disk::MakeFolders(S(folder / "mounted" / "out" / "more"));
  std::system(("umount " + S(folder / "mounted")).c_str());
  EXPECT_EQ(line, S(folder / "mounted" / "out") + ": cannot be made (Read-only file system)");
}

// A file read for the mend that changed before the outputs go in place: none
// of them is written, and the line says to run again.
TEST(Staging, AWatchedFileChangedRefusesEveryOutput) {
  const fs::path folder = Folder();
  Write(folder / "gta3.img", std::string(4096, 's'));
  disk::Identity seen;
  ASSERT_EQ(disk::IdentityOf(S(folder / "gta3.img"), seen), "");
  Write(folder / "gta3.img", std::string(4096, 'S'));
  disk::Staging staging;
  staging.Stage(S(folder / "car.dff"), "model");
  staging.Stage(S(folder / "car.txd"), "dictionary");
  staging.Watch(S(folder / "gta3.img"), seen);
  EXPECT_EQ(staging.PutInPlace(), S(folder / "gta3.img") +
                                      ": the file changed while it was being mended; nothing was written: run the "
                                      "mend again; neither " +
                                      S(folder / "car.dff") + " nor " + S(folder / "car.txd") + " was written");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"gta3.img"});
}

// What runs that ended left: a journal whose renames cannot all be made is
// undone; the temporary files of a run that no longer runs are removed and
// named; those of a run still running are left alone.
TEST(Tidy, UndoesWhatCannotBeFinishedAndRemovesOnlyTheDeadRunsFiles) {
  const fs::path folder = Folder();
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  int status = 0;
  waitpid(dead, &status, 0);
  const std::string run = std::to_string(dead), live = std::to_string(getppid());
  // A commit of two files: the first placed, the second's place now a folder.
  Write(folder / "car.dff", "new model");
  Write(folder / ("car.dff.kestrune-mend-" + run + "-1.old"), "old model");
  Write(folder / ("car.txd.kestrune-mend-" + run + "-2.new"), "new dictionary");
  fs::create_directories(folder / "car.txd" / "in the way");
  const auto Field = [](const std::string& text) { return std::to_string(text.size()) + " " + text + "\n"; };
  Write(folder / ("kestrune-mend-" + run + ".journal"),
        "kestrune mend journal 1\n2\n" + Field(S(folder / "car.dff")) +
            Field(S(folder / ("car.dff.kestrune-mend-" + run + "-0.new"))) +
            Field(S(folder / ("car.dff.kestrune-mend-" + run + "-1.old"))) + "1\n" + Field(S(folder / "car.txd")) +
            Field(S(folder / ("car.txd.kestrune-mend-" + run + "-2.new"))) + Field("") + "0\n");
  Write(folder / ("wheel.dff.kestrune-mend-" + run + "-3.new"), "a dead run's");
  Write(folder / ("wheel.dff.kestrune-mend-" + live + "-0.new"), "a live run's");
  char earlier[64];
  std::snprintf(earlier, sizeof earlier, "wheel.txd.%08x-0000002a.part", static_cast<unsigned>(dead));
  Write(folder / earlier, "an earlier version's, of a dead run");
  const std::vector<std::string> lines = disk::TidyAfterEarlierRuns({S(folder / "car.dff"), S(folder / "wheel.dff")});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "undid the mend that process " + run + " was putting in place when it stopped: " +
                           S(folder / "car.dff") + " and " + S(folder / "car.txd") + " are as before",
                       "removed " + S(folder / ("wheel.dff.kestrune-mend-" + run + "-3.new")) +
                           ", a temporary file of a mend (process " + run + ") that did not end",
                       "removed " + S(folder / earlier) + ", a temporary file of a mend (process " + run +
                           ") that did not end"}));
  EXPECT_EQ(Read(folder / "car.dff"), "old model");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"car.dff", "car.txd",
                                                     "wheel.dff.kestrune-mend-" + live + "-0.new"}));
}

#endif

}  // namespace
