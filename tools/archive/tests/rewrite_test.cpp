/*
 * Checks RewriteVersion2, which replaces entries of a version 2 archive and returns either a list
 * of segments or a message saying why it refused. Segments refer to ranges of the original or
 * carry new bytes, so the tests first join them with Assemble and then look at the result as a
 * whole archive. The expected outcome is that new contents land after the old end and only the
 * replaced entries' directory fields change. Damaged archives and impossible replacements must
 * give the exact message instead.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/archive.hpp"
#include "archive/rewrite.hpp"
#include "archive/writer.hpp"

namespace archive {
namespace {

// Builds the new archive by joining the segments in order: a range copied from the original, or
// the segment's own bytes.
std::string Assemble(const std::string& original, const std::vector<Segment>& pieces) {
  std::string out;
  for (const Segment& piece : pieces) {
    out += piece.original ? original.substr(piece.offset, piece.size) : piece.bytes;
  }
  return out;
}

// Returns an entry's whole sectors, padding included, so callers cut or pad before comparing. An
// unknown name gives a text that fails the comparison. The type is written archive::Entry because
// this function hides the short name.
std::string Entry(const std::string& archive, const Directory& directory, const std::string& name) {
  for (const archive::Entry& entry : directory.entries) {
    if (entry.name == name) return archive.substr(entry.offset, entry.size);
  }
  return "(missing)";
}

TEST(RewriteVersion2, ReplacedEntriesReadBackAndEveryOtherByteStays) {
  const std::string archive = writer::WriteArchive(
      {{"copcarla.dff", std::string(3000, 'm')}, {"copcarla.txd", std::string(10, 't')}, {"taxi.dff", "x"}});
  // Replacements name entries from 0, so this is copcarla.txd. It grows from one sector to three
  // and could not stay in place without covering taxi.dff.
  const auto result = RewriteVersion2(archive, archive.size(), {{1, std::string(5000, 'T')}});
  ASSERT_TRUE(std::holds_alternative<std::vector<Segment>>(result));
  const std::string mended = Assemble(archive, std::get<std::vector<Segment>>(result));

  const Directory directory = ReadDirectory(mended, mended.size(), "gta3.img");
  EXPECT_EQ(directory.problems, std::vector<std::string>{});
  EXPECT_EQ(Entry(mended, directory, "copcarla.txd").substr(0, 5000), std::string(5000, 'T'));
  EXPECT_EQ(Entry(mended, directory, "copcarla.dff"), std::string(4096, '\0').replace(0, 3000, std::string(3000, 'm')));
  // Everything but the replaced entry's offset and size is the original's.
  std::string expected = archive;
  // Entry 1 starts at 8 + 32, and its first 6 bytes are the 4-byte offset and the 2-byte size.
  // Taking just these from the result lets the next check catch a change to any other old byte.
  expected.replace(8 + 32, 6, mended.substr(8 + 32, 6));
  EXPECT_EQ(mended.substr(0, archive.size()), expected);
  // The 5000 new bytes do not fill their last sector, so this holds only if they are padded.
  EXPECT_EQ(mended.size() % 2048, 0u);
}

// A moved entry's second size field is 0; an entry that stays keeps its own.
TEST(RewriteVersion2, AMovedEntrysSecondSizeIsZero) {
  std::string archive = writer::WriteArchive({{"a.dff", "abc"}, {"a.txd", "def"}});
  // The second size field lies 6 bytes into an entry, after offset and size. The writer leaves it
  // 0, so it is filled here to make clearing it visible.
  for (const std::size_t field : {8u + 6, 8u + 32 + 6}) archive.replace(field, 2, "\x05\x01");
  const auto result = RewriteVersion2(archive, archive.size(), {{1, "new"}});
  ASSERT_TRUE(std::holds_alternative<std::vector<Segment>>(result));
  const std::string mended = Assemble(archive, std::get<std::vector<Segment>>(result));
  EXPECT_EQ(mended.substr(8 + 32 + 4, 4), std::string("\x01\x00\x00\x00", 4)) << "one sector, second size 0";
  EXPECT_EQ(mended.substr(8 + 6, 2), "\x05\x01") << "the entry that stays";
}

// A damaged archive is refused, whatever is replaced, with every entry at
// fault and its sectors: cut short (its last entries past the end, where the
// new bytes go, moved or not), an entry over the directory, entries that
// share bytes. One entry listed twice is no damage.
TEST(RewriteVersion2, ADamagedArchiveIsRefusedWhateverIsReplaced) {
  // The directory's 328 bytes fit in one sector and each file takes one, so file i sits at sector
  // i + 1.
  std::vector<writer::File> files;
  for (int i = 0; i < 10; ++i) files.push_back({"e" + std::to_string(i) + ".dff", std::string(2000, 'a' + i)});
  const std::string whole = writer::WriteArchive(files);
  ASSERT_EQ(whole.size(), 11u * 2048);
  // This leaves 22528 - 6044 = 16484 bytes, which is 8 sectors and 100 bytes. The entry at sector
  // 8 is cut in the middle and those at 9 and 10 are gone, so the message must name three.
  const std::string cut = whole.substr(0, whole.size() - (2048 * 3 - 100));
  // Works on a copy, so each case has one misplaced entry and the rest intact. `entry` counts from
  // 0, and the place is written over the entry's first fields.
  const auto Placed = [&](std::size_t entry, std::uint32_t offset, std::uint16_t sectors) {
    std::string archive = whole;
    WriteEntryPlace(archive, 8 + entry * 32, offset, sectors);
    return archive;
  };
  const std::string pastEnd =
      "the archive is damaged: entry 8 \"e7.dff\" (sector 8) runs past the end of the archive (16484 bytes); "
      "entry 9 \"e8.dff\" (sector 9) runs past the end of the archive (16484 bytes); entry 10 \"e9.dff\" (sector "
      "10) runs past the end of the archive (16484 bytes)";
  // The damage messages count entries from 1 and the replacements from 0. Placed(4, 4, 2) makes e4
  // cover sectors 4 and 5 and so share only part of its range with e3, which is damage. Placed(4,
  // 4, 1) gives it exactly the range of e3, which is accepted as the same data listed twice.
  const struct {
    const char* what;
    std::string archive;
    std::vector<Replacement> replacements;
    std::string message;  // "" when it is mended
  } cases[] = {
      {"cut, nothing replaced", cut, {}, pastEnd},
      {"cut, an entry replaced", cut, {{0, "new"}}, pastEnd},
      {"cut, the entries past the end moved", cut, {{7, "h"}, {8, "i"}, {9, "j"}}, pastEnd},
      {"over the directory", Placed(2, 0, 2), {},
       "the archive is damaged: entry 3 \"e2.dff\" (sectors 0 to 1) lies over the archive's directory; entry 1 "
       "\"e0.dff\" (sector 1) overlaps entry 3 \"e2.dff\" (sectors 0 to 1)"},
      {"two entries share a sector", Placed(4, 4, 2), {{0, "x"}},
       "the archive is damaged: entry 5 \"e4.dff\" (sectors 4 to 5) overlaps entry 4 \"e3.dff\" (sector 4)"},
      {"one entry listed twice", Placed(4, 4, 1), {{0, "x"}}, ""},
  };
  for (const auto& c : cases) {
    const auto result = RewriteVersion2(c.archive, c.archive.size(), c.replacements);
    if (c.message.empty()) {
      EXPECT_TRUE(std::holds_alternative<std::vector<Segment>>(result)) << c.what;
      continue;
    }
    // This must stop the test, because std::get throws when the variant holds the other type.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.what;
    EXPECT_EQ(std::get<std::string>(result), c.message) << c.what;
  }
}

TEST(RewriteVersion2, NothingReplacedGivesTheSameBytes) {
  const std::string archive = writer::WriteArchive({{"a.dff", "abc"}});
  const auto result = RewriteVersion2(archive, archive.size(), {});
  ASSERT_TRUE(std::holds_alternative<std::vector<Segment>>(result));
  // The segments have to cover the whole original, not only the directory, or this would come out
  // shorter.
  EXPECT_EQ(Assemble(archive, std::get<std::vector<Segment>>(result)), archive);
  // An archive that does not end on a sector gets no padding when nothing is added.
  const std::string odd = archive + "tail";
  EXPECT_EQ(Assemble(odd, std::get<std::vector<Segment>>(RewriteVersion2(odd, odd.size(), {}))), odd);
}

TEST(RewriteVersion2, RefusesWhatItCannotWrite) {
  const std::string archive = writer::WriteArchive({{"a.dff", "abc"}});
  // These messages count entries from 0, as the replacements do. The last case needs 0x10000
  // sectors, one more than the 16-bit size field can state.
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
    // The size stays that of the full archive, so the 20-byte head counts as too few bytes handed
    // over: the directory needs 8 + 32 = 40.
    const auto result = RewriteVersion2(c.head, archive.size(), c.replacements);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.message;
    EXPECT_EQ(std::get<std::string>(result), c.message);
  }
}

}  // namespace
}  // namespace archive
