/*
 * Checks how ReadDirectory and ReadVersion1Directory turn an archive's first bytes into entries
 * and messages. Each test builds those bytes, mostly with the writer, and passes them together
 * with a file size stated separately, so a test can claim a gigabyte or a cut file without having
 * the data. The result is then compared field by field: `need` for how many bytes the reader still
 * wants, `what` for a file that is no readable version 2 archive, `problems` for damage, and the
 * entries themselves. Many inputs pass through Keep, which returns them unchanged and may save a
 * copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/tests/corpus.hpp"
#include "archive/archive.hpp"
#include "archive/writer.hpp"

namespace archive {
namespace {

namespace w = writer;
using testing::Keep;

// The parts of an entry these tests compare, with offset and size in bytes, while the writer's
// EntryDesc counts sectors.
struct Seen {
  std::string name;
  std::uint64_t offset;
  std::uint64_t size;
  bool operator==(const Seen& o) const { return name == o.name && offset == o.offset && size == o.size; }
};

// GoogleTest finds this through the namespace of Seen and uses it to print entries when a
// comparison fails, as in a.dff@2048+4096.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.name << "@" << s.offset << "+" << s.size;
}

std::vector<Seen> SeenOf(const Directory& directory) {
  std::vector<Seen> seen;
  for (const Entry& entry : directory.entries) seen.push_back({entry.name, entry.offset, entry.size});
  return seen;
}

TEST(ReadDirectory, ReadsWhatTheWriterWrote) {
  // The directory takes 8 + 2 * 32 = 72 bytes and so one sector, 3000 bytes take two and 10 bytes
  // take one, which makes the four sectors asserted next.
  const std::string archive =
      w::WriteArchive({{"copcarla.dff", std::string(3000, 'm')}, {"COPCARLA.TXD", std::string(10, 't')}});
  ASSERT_EQ(archive.size(), 4u * 2048);
  const Directory directory = ReadDirectory(Keep("archive", archive), archive.size(), "models/gta3.img");
  EXPECT_EQ(directory.need, 0u);
  EXPECT_EQ(directory.what, "");
  EXPECT_EQ(directory.problems, std::vector<std::string>{});
  // The directory stores sizes in whole sectors, so the 3000-byte file reads back as 4096 bytes,
  // padding included. Names keep the case they were written in.
  EXPECT_EQ(SeenOf(directory), (std::vector<Seen>{{"copcarla.dff", 2048, 4096}, {"COPCARLA.TXD", 6144, 2048}}));
  // `index` counts from 0, while the problem messages count entries from 1.
  EXPECT_EQ(directory.entries[1].index, 1u);
}

// The reader asks for the header, then for exactly the directory, never more.
TEST(ReadDirectory, AsksForTheDirectoryOnly) {
  const std::string archive = w::WriteArchive({{"a.dff", "x"}, {"a.txd", "y"}, {"b.dff", "z"}});
  const std::uint64_t size = 1u << 30;  // as if the data went on far beyond
  // `need` is a total counted from the start of the file, not the number of bytes missing: with 5
  // bytes in hand the answer is still 8.
  EXPECT_EQ(ReadDirectory("", size, "a.img").need, 8u);
  EXPECT_EQ(ReadDirectory(archive.substr(0, 5), size, "a.img").need, 8u);
  EXPECT_EQ(ReadDirectory(archive.substr(0, 8), size, "a.img").need, 8u + 3 * 32);
  // One byte short of the whole directory gets the same request of 104 bytes, and no smaller one
  // for the rest.
  EXPECT_EQ(ReadDirectory(archive.substr(0, 8 + 3 * 32 - 1), size, "a.img").need, 8u + 3 * 32);
  const Directory whole = ReadDirectory(archive.substr(0, 8 + 3 * 32), size, "a.img");
  // A `need` of 0 means that the reader is finished and no call with more bytes has to follow.
  EXPECT_EQ(whole.need, 0u);
  EXPECT_EQ(whole.entries.size(), 3u);
}

// A damaged count is refused from the header alone: the reader never asks
// for a directory the file cannot hold, however large the file.
TEST(ReadDirectory, RefusesADamagedCountFromTheHeader) {
  // A count fits when 8 + count * 32 is at most the file size. In 2^30 bytes, 2^30 / 32 entries
  // would fill the file by themselves, and the 8 header bytes push them over, so the largest count
  // is one less. The last two rows try the same edge with three entries: 103 bytes are too few and
  // 104 are enough.
  const struct {
    std::uint32_t count;
    std::uint64_t fileSize;
    std::uint64_t need;
  } cases[] = {
      {0xFFFFFFFF, std::uint64_t{1} << 30, 0},
      {(1u << 30) / 32, std::uint64_t{1} << 30, 0},    // one entry more than fits
      {(1u << 30) / 32 - 1, std::uint64_t{1} << 30, 8 + ((1u << 30) / 32 - 1) * std::uint64_t{32}},  // fits: asked for
      {3, 8 + 3 * 32 - 1, 0},
      {3, 8 + 3 * 32, 8 + 3 * 32},
  };
  for (const auto& c : cases) {
    // Without entries the writer gives just the 8 header bytes, so the reader has nothing but the
    // count to judge by.
    const std::string header = w::Version2Directory(c.count, {});
    const Directory directory = ReadDirectory(header.substr(0, 8), c.fileSize, "t.img");
    EXPECT_EQ(directory.need, c.need) << c.count << " in " << c.fileSize;
    EXPECT_TRUE(directory.entries.empty()) << c.count;
    // A refusal gives one problem and asks for nothing. A count that fits gives a request and no
    // problem yet.
    EXPECT_EQ(directory.problems.size(), c.need == 0 ? 1u : 0u) << c.count << " in " << c.fileSize;
  }
}

TEST(ReadDirectory, NamesMatchWithoutRegardToCase) {
  // Both entries have size 0 at sector 1, so they share no bytes and the repeated name is the one
  // thing to report.
  const std::string archive = w::Version2Directory(2, {{1, 0, "Car.DFF"}, {1, 0, "car.dff"}});
  const Directory directory = ReadDirectory(Keep("archive", archive), 4096, "a.img");
  EXPECT_EQ(SeenOf(directory), (std::vector<Seen>{{"Car.DFF", 2048, 0}}));
  EXPECT_EQ(directory.problems,
            std::vector<std::string>{"entry 2 \"car.dff\" repeats the name of entry 1 \"Car.DFF\"; the first is used"});
}

// One damaged archive: `head` is what the reader is given, `fileSize` what it is told, `entries`
// what must still be read, and `problems` the exact messages in order.
struct Damage {
  const char* what;
  std::string head;
  std::uint64_t fileSize;
  std::vector<Seen> entries;
  std::vector<std::string> problems;
};

TEST(ReadDirectory, DamageIsNamedAndTheRestIsRead) {
  // Messages give byte positions worked out from sectors: b.dff at sector 1 with 5 sectors ends at
  // (1 + 5) * 2048 = 12288, past 6144. Sector 0xFFFFFFFF needs 64-bit arithmetic, since the end,
  // 2^32 * 2048, would wrap to 0 in 32 bits and seem to fit. The 72-byte file holds (72 - 8) / 32
  // = 2 entries. An overlap is reported but both entries are kept, while an entry that is unnamed,
  // unterminated or past the end is dropped alone.
  const std::vector<Damage> cases = {
      {"a count larger than the file can hold",
       w::Version2Directory(1000, {{0, 0, "a.dff"}, {0, 0, "a.txd"}}), 72, {},
       {"t.img says it holds 1000 entries, but its 72 bytes hold at most 2; its directory is damaged, and nothing is "
        "read from it"}},
      {"an entry running past the end",
       w::Version2Directory(3, {{1, 1, "a.dff"}, {1, 5, "b.dff"}, {2, 1, "c.dff"}}), 3 * 2048,
       {{"a.dff", 2048, 2048}, {"c.dff", 4096, 2048}},
       {"entry 2 \"b.dff\" runs past the end of t.img (bytes 2048 to 12288, the file has 6144); it is not read"}},
      {"an entry starting past the end",
       w::Version2Directory(1, {{0xFFFFFFFF, 1, "a.dff"}}), 2048, {},
       {"entry 1 \"a.dff\" runs past the end of t.img (bytes 8796093020160 to 8796093022208, the file has 2048); "
        "it is not read"}},
      {"overlapping entries",
       w::Version2Directory(3, {{1, 2, "a.dff"}, {2, 1, "b.dff"}, {3, 1, "c.dff"}}), 4 * 2048,
       {{"a.dff", 2048, 4096}, {"b.dff", 4096, 2048}, {"c.dff", 6144, 2048}},
       {"entry 2 \"b.dff\" overlaps entry 1 \"a.dff\"; both are read, and at least one of them is damaged"}},
      {"an entry over the directory",
       w::Version2Directory(1, {{0, 1, "a.dff"}}), 2048, {{"a.dff", 0, 2048}},
       {"entry 1 \"a.dff\" overlaps the archive's own directory"}},
      {"a name without its zero byte",
       w::Version2Directory(2, {{1, 1, "abcdefghijklmnopqrstuvwx.dff"}, {2, 1, "b.dff"}}), 3 * 2048,
       {{"b.dff", 4096, 2048}},
       {"entry 1 \"abcdefghijklmnopqrstuvwx\": the name has no zero byte in its 24 bytes; the entry is not read"}},
      {"an empty name", w::Version2Directory(1, {{1, 1, ""}}), 2 * 2048, {}, {"entry 1 has no name; it is not read"}},
      {"a file ending inside its header", std::string("VER2\x01\x00", 6), 6, {}, {"t.img ends inside its header; it holds no entries"}},
  };
  for (const Damage& c : cases) {
    const Directory directory = ReadDirectory(Keep("archive", c.head), c.fileSize, "t.img");
    // Damage does not lead to a request for more bytes. That includes the file of 6 bytes: its
    // header is incomplete, but the stated size shows that nothing follows.
    EXPECT_EQ(directory.need, 0u) << c.what;
    // `what` stays empty because these all begin as version 2 archives; their faults belong in
    // `problems`.
    EXPECT_EQ(directory.what, "") << c.what;
    EXPECT_EQ(SeenOf(directory), c.entries) << c.what;
    EXPECT_EQ(directory.problems, c.problems) << c.what;
  }
}

// One file that is not a version 2 archive. `what` here only labels the case; the text expected in
// the reader's own `what` is `line`.
struct Other {
  const char* what;
  std::string head;
  std::uint64_t fileSize;
  const char* directoryFile;
  std::string line;
  bool readDirectoryFile;
};

TEST(ReadDirectory, OtherFilesSayWhatTheyAreInOneLine) {
  // The length is given because the bytes contain zeros, and a plain C string would stop after the
  // first byte.
  const std::string chunk("\x10\x00\x00\x00\x20\x00\x00\x00", 8);
  // Without a known header the size decides: 4096 is two whole sectors and passes for version 1,
  // while 1234 is not whole. An empty file is refused too, although 0 divides evenly. The version
  // 3 case also has 4096 bytes, so its leading bytes must be checked before the size.
  const std::vector<Other> cases = {
      {"version 1 with its directory", chunk, 4096, "data/gta3.dir",
       "gta3.img has no header, as a version 1 archive has: its directory is read from gta3.dir", true},
      {"version 1 alone", chunk, 4096, "",
       "gta3.img has no header, so it is a version 1 archive, whose directory is the separate file gta3.dir: give "
       "that beside it; nothing is read from gta3.img until then",
       false},
      {"version 3", std::string("\x52\x2A\x4E\xA9\x03\x00\x00\x00", 8), 4096, "",
       "gta3.img is a version 3 archive, of a later game, which holds no cars for this game; nothing is read from it",
       false},
      {"a picture", "\x89PNG\r\n\x1a\n", 1234, "",
       "gta3.img is no model archive (no \"VER2\" header, and its size is not whole 2,048-byte sectors as a version 1 "
       "archive's is); nothing is read from it",
       false},
      {"an empty file", "", 0, "",
       "gta3.img is no model archive (no \"VER2\" header, and its size is not whole 2,048-byte sectors as a version 1 "
       "archive's is); nothing is read from it",
       false},
  };
  for (const Other& c : cases) {
    // Both names are given with a folder, and the expected lines show only the last part of each.
    const Directory directory = ReadDirectory(Keep("archive", c.head), c.fileSize, "models/gta3.img", c.directoryFile);
    EXPECT_EQ(directory.need, 0u) << c.what;
    EXPECT_EQ(directory.what, c.line) << c.what;
    // Set only in the case that names a directory file, where it tells the caller to go on and
    // read that file.
    EXPECT_EQ(directory.readDirectoryFile, c.readDirectoryFile) << c.what;
    EXPECT_TRUE(directory.entries.empty()) << c.what;
  }
}

TEST(ReadVersion1Directory, ReadsEntriesWithTheirWholeSize) {
  // 70000 bytes round up to 35 sectors (71680 bytes). Version 1 data has no header in front, so
  // the first file starts at 0 and the second at sector 35.
  const std::vector<w::File> files = {{"a.dff", std::string(70000, 'm')}, {"a.txd", "t"}};
  const std::string data = w::WriteVersion1Data(files);
  // A partial entry at the end: the whole ones are still read.
  const std::string dir = w::Version1Directory(w::Layout(files, true)) + "xyz";
  // The directory's bytes come from one file, but the size the entries must fit in is that of the
  // data file, here 36 sectors.
  const Directory directory = ReadVersion1Directory(Keep("archive-v1dir", dir), "gta3.dir", data.size(), "gta3.img");
  EXPECT_EQ(SeenOf(directory), (std::vector<Seen>{{"a.dff", 0, 35 * 2048}, {"a.txd", 35 * 2048, 2048}}));
  EXPECT_EQ(directory.problems,
            std::vector<std::string>{"gta3.dir ends inside an entry (3 bytes after the last whole one); those are not read"});
}

}  // namespace
}  // namespace archive
