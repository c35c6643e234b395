/*
 * Checks RewriteVersion2 and EntryIndex on archives built by the writer. The pieces a rewrite
 * returns are joined by Assemble into the new archive, which is then compared byte by byte with
 * the original or read back through ReadDirectory. A refusal comes back as a string in the same
 * variant, so the tests check which alternative is held before they take it out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/archive.hpp"
#include "archive/rewrite.hpp"
#include "archive/writer.hpp"

namespace pack {
namespace {

// Joins the pieces in their order, as a program writing the new file would. A slice that starts
// past the end of the original makes substr throw; one that merely runs over the end comes out
// shorter.
std::string Assemble(const std::string& original, const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& piece : pieces) {
    out += piece.original ? original.substr(piece.offset, piece.size) : piece.bytes;
  }
  return out;
}

// Gives an entry's whole sectors, padding included, so callers compare a prefix or expect the
// zeros. The name must match in letter case. An absent entry gives a text that shows up readably
// in the failed comparison.
std::string Entry(const std::string& archive, const Directory& directory, const std::string& name) {
  // The function's own name hides the type here, hence the qualified name.
  for (const pack::Entry& entry : directory.entries) {
    if (entry.name == name) return archive.substr(entry.offset, entry.size);
  }
  return "(missing)";
}

TEST(RewriteVersion2, ReplacedEntriesReadBackAndEveryOtherByteStays) {
  const std::string archive = writer::WriteArchive(
      {{"copcarla.dff", std::string(3000, 'm')}, {"copcarla.txd", std::string(10, 't')}, {"taxi.dff", "x"}});
  // Index 1 is copcarla.txd, which had one sector; 5000 bytes need three, so the new bytes could
  // not go in the old place without running into taxi.dff.
  const auto result = RewriteVersion2(archive, archive.size(), {{1, std::string(5000, 'T')}});
  ASSERT_TRUE(std::holds_alternative<std::vector<Piece>>(result));
  const std::string mended = Assemble(archive, std::get<std::vector<Piece>>(result));

  const Directory directory = ReadDirectory(mended, mended.size(), "gta3.img");
  EXPECT_EQ(directory.problems, std::vector<std::string>{});
  EXPECT_EQ(Entry(mended, directory, "copcarla.txd").substr(0, 5000), std::string(5000, 'T'));
  EXPECT_EQ(Entry(mended, directory, "copcarla.dff"), std::string(4096, '\0').replace(0, 3000, std::string(3000, 'm')));
  // Everything but the replaced entry's offset and size is the original's.
  std::string expected = archive;
  // Entry 1 starts at byte 8 + 32 = 40. Its first six bytes are the 4-byte offset and the 2-byte
  // size, the only ones allowed to differ; they are taken from the result, and the rest must
  // match.
  expected.replace(8 + 32, 6, mended.substr(8 + 32, 6));
  EXPECT_EQ(mended.substr(0, archive.size()), expected);
  EXPECT_EQ(mended.size() % 2048, 0u);
}

// A moved entry's second size field is 0; an entry that stays keeps its own.
TEST(RewriteVersion2, AMovedEntrysSecondSizeIsZero) {
  std::string archive = writer::WriteArchive({{"a.dff", "abc"}, {"a.txd", "def"}});
  // The writer leaves the second size field 0, so it is filled by hand in both entries, at bytes
  // 14 and 46. Otherwise the test could not tell a field that was cleared from one that was kept.
  for (const std::size_t field : {8u + 6, 8u + 32 + 6}) archive.replace(field, 2, "\x05\x01");
  const auto result = RewriteVersion2(archive, archive.size(), {{1, "new"}});
  ASSERT_TRUE(std::holds_alternative<std::vector<Piece>>(result));
  const std::string mended = Assemble(archive, std::get<std::vector<Piece>>(result));
  // Bytes 44 to 47 are the size and the second size, each 16 bits with the low byte first.
  EXPECT_EQ(mended.substr(8 + 32 + 4, 4), std::string("\x01\x00\x00\x00", 4)) << "one sector, second size 0";
  EXPECT_EQ(mended.substr(8 + 6, 2), "\x05\x01") << "the entry that stays";
}

// An archive cut short: its last three entries run past the end, where the
// new bytes go. Refused, unless those very entries are the ones moved.
TEST(RewriteVersion2, AnEntryRunningPastTheEndIsRefusedUnlessItMoves) {
  std::vector<writer::File> files;
  for (int i = 0; i < 10; ++i) files.push_back({"e" + std::to_string(i) + ".dff", std::string(2000, 'a' + i)});
  const std::string whole = writer::WriteArchive(files);
  ASSERT_EQ(whole.size(), 11u * 2048);
  // This cuts 6044 of 22528 bytes and leaves 16484. Entry i sits at sector 1 + i, so e7 starts at
  // 16384 and keeps 100 bytes, while e8 and e9 start past the end.
  const std::string cut = whole.substr(0, whole.size() - (2048 * 3 - 100));

  const auto refused = RewriteVersion2(cut, cut.size(), {{0, "new"}});
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  // The line counts entries from 1, so index 7 is entry 8, and it names the first of the three
  // that run over.
  EXPECT_EQ(std::get<std::string>(refused),
            "entry 8 \"e7.dff\" runs past the end of the archive (bytes 16384 to 18432, the file has 16484), where a "
            "mend writes its new entries");

  // The replacements are not in directory order, which must not matter.
  const auto moved = RewriteVersion2(cut, cut.size(), {{7, "h"}, {8, "i"}, {9, "j"}, {0, "a"}});
  ASSERT_TRUE(std::holds_alternative<std::vector<Piece>>(moved));
  const std::string mended = Assemble(cut, std::get<std::vector<Piece>>(moved));
  const Directory directory = ReadDirectory(mended, mended.size(), "new.img");
  EXPECT_EQ(directory.problems, std::vector<std::string>{}) << "no entry overlaps another or runs past the end";
  ASSERT_EQ(directory.entries.size(), 10u);
  // Each new content starts with the letter the old one had, 'a' + i, so one rule covers entries
  // that moved and e5, which stayed.
  for (const auto& [name, first] : {std::pair("e0.dff", 'a'), std::pair("e7.dff", 'h'), std::pair("e9.dff", 'j'),
                                    std::pair("e5.dff", 'f')}) {
    EXPECT_EQ(Entry(mended, directory, name)[0], first) << name;
  }
}

TEST(EntryIndex, FindsTheFirstEntryOfAName) {
  const std::string archive = writer::WriteArchive({{"a.dff", "1"}, {"b.txd", "2"}, {"b.txd", "3"}});
  EXPECT_EQ(EntryIndex(archive, "b.txd"), std::optional<std::size_t>(1));
  EXPECT_EQ(EntryIndex(archive, "B.TXD"), std::nullopt);
  // Three entries need 8 + 3 * 32 = 104 bytes, so 50 bytes hold no whole directory.
  EXPECT_EQ(EntryIndex(archive.substr(0, 50), "b.txd"), std::nullopt);
}

TEST(RewriteVersion2, NothingReplacedGivesTheSameBytes) {
  const std::string archive = writer::WriteArchive({{"a.dff", "abc"}});
  const auto result = RewriteVersion2(archive, archive.size(), {});
  ASSERT_TRUE(std::holds_alternative<std::vector<Piece>>(result));
  EXPECT_EQ(Assemble(archive, std::get<std::vector<Piece>>(result)), archive);
  // An archive that does not end on a sector gets no padding when nothing is added.
  const std::string cut = archive.substr(0, archive.size() - 7);
  // The only entry now ends 7 bytes past the file, yet with nothing to write there this is no
  // refusal; std::get would throw if it were.
  EXPECT_EQ(Assemble(cut, std::get<std::vector<Piece>>(RewriteVersion2(cut, cut.size(), {}))), cut);
}

TEST(RewriteVersion2, RefusesWhatItCannotWrite) {
  const std::string archive = writer::WriteArchive({{"a.dff", "abc"}});
  // The last case needs 0x10000 sectors, one more than the 16-bit size field can state. The
  // 20-byte head is shorter than the 40 bytes of a directory with one entry, whose only valid
  // index is 0.
  const struct {
    std::string head;
    std::vector<Replacement> replacements;
    std::string message;
  } cases[] = {
      {"VER1....", {}, "not a version 2 archive"},
      {archive.substr(0, 20), {}, "the archive's directory runs past the bytes given"},
      {archive, {{1, "x"}}, "no entry 1 in the directory"},
      {archive, {{0, "x"}, {0, "y"}}, "entry 0 is replaced twice"},
      {archive, {{0, std::string(0x10000 * 2048, 'z')}}, "entry 0 does not fit the archive's directory"},
  };
  for (const auto& c : cases) {
    const auto result = RewriteVersion2(c.head, archive.size(), c.replacements);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.message;
    EXPECT_EQ(std::get<std::string>(result), c.message);
  }
}

}  // namespace
}  // namespace pack
