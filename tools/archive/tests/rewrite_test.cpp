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

std::string Assemble(const std::string& original, const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& piece : pieces) {
    out += piece.original ? original.substr(piece.offset, piece.size) : piece.bytes;
  }
  return out;
}

std::string Entry(const std::string& archive, const Directory& directory, const std::string& name) {
  for (const pack::Entry& entry : directory.entries) {
    if (entry.name == name) return archive.substr(entry.offset, entry.size);
  }
  return "(missing)";
}

TEST(RewriteVersion2, ReplacedEntriesReadBackAndEveryOtherByteStays) {
  const std::string archive = writer::WriteArchive(
      {{"copcarla.dff", std::string(3000, 'm')}, {"copcarla.txd", std::string(10, 't')}, {"taxi.dff", "x"}});
  const auto result = RewriteVersion2(archive, archive.size(), {{1, std::string(5000, 'T')}});
  ASSERT_TRUE(std::holds_alternative<std::vector<Piece>>(result));
  const std::string mended = Assemble(archive, std::get<std::vector<Piece>>(result));

  const Directory directory = ReadDirectory(mended, mended.size(), "gta3.img");
  EXPECT_EQ(directory.problems, std::vector<std::string>{});
  EXPECT_EQ(Entry(mended, directory, "copcarla.txd").substr(0, 5000), std::string(5000, 'T'));
  EXPECT_EQ(Entry(mended, directory, "copcarla.dff"), std::string(4096, '\0').replace(0, 3000, std::string(3000, 'm')));
  // Everything but the replaced entry's offset and size is the original's.
  std::string expected = archive;
  expected.replace(8 + 32, 6, mended.substr(8 + 32, 6));
  EXPECT_EQ(mended.substr(0, archive.size()), expected);
  EXPECT_EQ(mended.size() % 2048, 0u);
}

TEST(EntryIndex, FindsTheFirstEntryOfAName) {
  const std::string archive = writer::WriteArchive({{"a.dff", "1"}, {"b.txd", "2"}, {"b.txd", "3"}});
  EXPECT_EQ(EntryIndex(archive, "b.txd"), std::optional<std::size_t>(1));
  EXPECT_EQ(EntryIndex(archive, "B.TXD"), std::nullopt);
  EXPECT_EQ(EntryIndex(archive.substr(0, 50), "b.txd"), std::nullopt);
}

TEST(RewriteVersion2, NothingReplacedGivesTheSameBytes) {
  const std::string archive = writer::WriteArchive({{"a.dff", "abc"}});
  const auto result = RewriteVersion2(archive, archive.size(), {});
  ASSERT_TRUE(std::holds_alternative<std::vector<Piece>>(result));
  EXPECT_EQ(Assemble(archive, std::get<std::vector<Piece>>(result)), archive);
  // An archive that does not end on a sector gets no padding when nothing is added.
  const std::string cut = archive.substr(0, archive.size() - 7);
  EXPECT_EQ(Assemble(cut, std::get<std::vector<Piece>>(RewriteVersion2(cut, cut.size(), {}))), cut);
}

TEST(RewriteVersion2, RefusesWhatItCannotWrite) {
  const std::string archive = writer::WriteArchive({{"a.dff", "abc"}});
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
