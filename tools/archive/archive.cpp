/*
 * Turns the bytes of an archive's directory into entries that can be read and lines that tell what
 * is wrong. ReadDirectory works by request: when the head is too short it returns with only `need`
 * set, and the caller comes again with a longer head, first for the header, then for the whole
 * directory. Both readers decode their records with ReadEntryRecord and pass them to Settle, which
 * makes the checks. Until Settle copies the names it keeps, they are views into the caller's
 * bytes. Nothing is remembered between calls.
 */
#include "archive/archive.hpp"

#include <algorithm>
#include <utility>

#include "archive/files.hpp"
#include "text/bytes.hpp"
#include "text/text.hpp"

namespace archive {

using text::BaseName;
using text::Lower;
using text::Quote;
using text::Stem;

namespace {

constexpr auto U32 = text::binary::U32At;
constexpr auto U16 = text::binary::U16At;

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// People count from 1, so index 0 reads "entry 1".
std::string EntryLabel(std::size_t index, std::string_view name) {
  return "entry " + std::to_string(index + 1) + (name.empty() ? "" : " " + Quote(name));
}

// The entries as written, before they are checked against each other and the file.
struct Written : EntryRecord {
  // The place in the directory, from 0. The inherited name still points into the directory's
  // bytes, so those must outlive this record.
  std::size_t index;
  Written(std::size_t i, const EntryRecord& record) : EntryRecord(record), index(i) {}
};

// Checks the written entries against the archive (whose first `reserved`
// bytes hold its own directory) and each other, and keeps the sound ones.
void Settle(const std::vector<Written>& written, std::uint64_t fileSize, std::uint64_t reserved,
            std::string_view archiveName, Directory& directory) {
  // For each entry, the earlier entry of the same name, if any: names sorted
  // with their places, so that a repeat follows its first.
  std::vector<std::pair<std::string, std::size_t>> byName;
  // Names that are empty or have no end stay out, so they never count as a repeat or as a first.
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i].ended && !written[i].name.empty()) byName.emplace_back(Lower(written[i].name), i);
  }
  std::sort(byName.begin(), byName.end());
  // Entries missing from `byName` keep 0 here; the loop below drops them before it looks at their
  // value.
  std::vector<std::size_t> firstOf(written.size());
  for (std::size_t k = 0; k < byName.size(); ++k) {
    // Pairs sort by name, then by place, so the earliest of a name leads its run and the others
    // inherit its index. With "A" at 0, "b" at 1 and "a" at 3 and 5, the order is a0, a3, a5, b1,
    // and firstOf[3] and firstOf[5] both become 0.
    firstOf[byName[k].second] = k > 0 && byName[k - 1].first == byName[k].first ? firstOf[byName[k - 1].second]
                                                                               : byName[k].second;
  }
  std::vector<std::size_t> kept;  // indices into `written`
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Written& entry = written[i];
    const std::string label = EntryLabel(entry.index, entry.name);
    if (!entry.ended) {
      directory.problems.push_back(label + ": the name has no zero byte in its " + std::to_string(kNameBytes) +
                                   " bytes; the entry is not read");
      continue;
    }
    if (entry.name.empty()) {
      directory.problems.push_back(label + " has no name; it is not read");
      continue;
    }
    if (firstOf[i] != i) {
      const Written& earlier = written[firstOf[i]];
      directory.problems.push_back(label + " repeats the name of " + EntryLabel(earlier.index, earlier.name) +
                                   "; the first is used");
      continue;
    }
    // The offset is tested first, so the subtraction cannot wrap below zero. In a file of 4,096
    // bytes, an entry at 2,048 may have 2,048 bytes, ending exactly at the end, but not 4,096.
    if (entry.offset > fileSize || entry.size > fileSize - entry.offset) {
      directory.problems.push_back(label + " runs past the end of " + std::string(archiveName) + " (bytes " +
                                   std::to_string(entry.offset) + " to " + std::to_string(entry.offset + entry.size) +
                                   ", the file has " + std::to_string(fileSize) + "); it is not read");
      continue;
    }
    kept.push_back(i);
  }

  // Overlaps: by offset, each entry against the one reaching furthest before it.
  std::vector<std::size_t> byOffset;
  // An empty entry covers no bytes and cannot overlap, but it stays in `kept` and is listed.
  for (std::size_t i : kept) {
    if (written[i].size > 0) byOffset.push_back(i);
  }
  std::sort(byOffset.begin(), byOffset.end(), [&](std::size_t a, std::size_t b) {
    return written[a].offset != written[b].offset ? written[a].offset < written[b].offset : a < b;
  });
  // The neighbour before is not enough: with A on sectors 1 to 9, B on 2 to 3 and C on 5 to 6, C
  // is clear of B yet lies inside A.
  const Written* furthest = nullptr;
  for (std::size_t i : byOffset) {
    const Written& entry = written[i];
    // A version 1 archive passes 0 for `reserved`, so this never holds there. An entry over the
    // directory gets this line alone, but still counts for `furthest`.
    if (entry.offset < reserved) {
      directory.problems.push_back(EntryLabel(entry.index, entry.name) + " overlaps the archive's own directory");
    } else if (furthest && entry.offset < furthest->offset + furthest->size) {
      directory.problems.push_back(EntryLabel(entry.index, entry.name) + " overlaps " +
                                   EntryLabel(furthest->index, furthest->name) +
                                   "; both are read, and at least one of them is damaged");
    }
    if (!furthest || entry.offset + entry.size > furthest->offset + furthest->size) furthest = &entry;
  }

  // Goes through `kept`, not `byOffset`, to list in directory order and include empty entries.
  // Overlapping ones are listed too.
  for (std::size_t i : kept) {
    const Written& entry = written[i];
    directory.entries.push_back({entry.index, std::string(entry.name), entry.offset, entry.size});
  }
}

bool IsVersion3(std::string_view head) { return head.size() >= 4 && U32(head, 0) == 0xA94E2A52u; }

}  // namespace

// The caller must have the whole 32-byte record at `at`. `name` is a view into `directory`, not a
// copy. Sectors are widened to 64 bits before the multiplication, since a large 32-bit count times
// 2,048 would not fit in 32: offset 3 gives byte 6,144.
EntryRecord ReadEntryRecord(std::string_view directory, std::size_t at, bool version1) {
  EntryRecord record;
  const std::string_view field = directory.substr(at + 8, kNameBytes);
  const std::size_t end = field.find('\0');
  record.name = end == std::string_view::npos ? field : field.substr(0, end);
  record.ended = end != std::string_view::npos;
  record.offset = std::uint64_t{U32(directory, at)} * kSectorBytes;
  record.size = std::uint64_t{version1 ? U32(directory, at + 4) : U16(directory, at + 4)} * kSectorBytes;
  return record;
}

void WriteEntryPlace(std::string& directory, std::size_t at, std::uint32_t offsetSectors, std::uint16_t sectors) {
  text::binary::SetU32(directory, at, offsetSectors);
  // Low byte first: 0x0123 is stored as 0x23, 0x01. The name, from `at` + 8, is not touched.
  directory[at + 4] = static_cast<char>(sectors & 0xFF);
  directory[at + 5] = static_cast<char>((sectors >> 8) & 0xFF);
  directory[at + 6] = 0;
  directory[at + 7] = 0;
}

Directory ReadDirectory(std::string_view head, std::uint64_t fileSize, std::string_view fileName,
                        std::string_view directoryFile) {
  Directory directory;
  const std::string name(BaseName(fileName));
  head = head.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), fileSize)));
  // Capped at the file's size, so a 5-byte file asks for 5 bytes and not for 8 that can never
  // come.
  const std::uint64_t headerNeed = std::min<std::uint64_t>(kHeaderBytes, fileSize);
  if (head.size() < headerNeed) {
    directory.need = headerNeed;
    return directory;
  }
  if (head.size() < 4 || head.substr(0, 4) != "VER2") {
    // The order matters: a version 3 archive is refused even with a .dir file beside it, and a
    // given .dir file is accepted before the size is looked at.
    if (IsVersion3(head)) {
      directory.what = name + " is a version 3 archive, of a later game, which holds no cars for this game; nothing is read from it";
    } else if (!directoryFile.empty()) {
      directory.what = name + " has no header, as a version 1 archive has: its directory is read from " +
                       std::string(BaseName(directoryFile));
      // Returns without `unread`: the entries are still to come from ReadVersion1Directory.
      directory.readDirectoryFile = true;
      // Zero is a whole number of sectors too, so an empty file has to be ruled out by itself.
      return directory;
    } else if (fileSize > 0 && fileSize % kSectorBytes == 0) {
      directory.what = name + " has no header, so it is a version 1 archive, whose directory is the separate file " +
                       std::string(Stem(name)) + ".dir: give that beside it; nothing is read from " + name + " until then";
    } else {
      directory.what = name + " is no model archive (no \"VER2\" header, and its size is not whole 2,048-byte "
                       "sectors as a version 1 archive's is); nothing is read from it";
    }
    directory.unread = true;
    return directory;
  }

  const std::uint64_t count = head.size() >= kHeaderBytes ? U32(head, 4) : 0;
  // The most entries that fit after the header: 4,096 bytes give 4,088 / 32, so 127. A file
  // shorter than the header is set to 0, as the unsigned subtraction would wrap.
  const std::uint64_t room = fileSize < kHeaderBytes ? 0 : (fileSize - kHeaderBytes) / kEntryBytes;
  if (fileSize < kHeaderBytes) {
    directory.problems.push_back(name + " ends inside its header; it holds no entries");
    directory.unread = true;
    return directory;
  }
  // A count the file cannot hold is damage, refused before the directory is
  // asked for: read as far as the file goes, it would cost the whole archive.
  if (count > room) {
    directory.problems.push_back(name + " says it holds " + Count(count, "entry", "entries") + ", but its " +
                                 std::to_string(fileSize) + " bytes hold at most " + std::to_string(room) +
                                 "; its directory is damaged, and nothing is read from it");
    directory.unread = true;
    return directory;
  }
  const std::uint64_t read = count;
  // Since `count` is at most `room`, this never passes the file's end, and `need` below can be
  // met. Three entries end at byte 104.
  const std::uint64_t directoryEnd = kHeaderBytes + read * kEntryBytes;
  if (head.size() < directoryEnd) {
    directory.need = directoryEnd;
    return directory;
  }
  std::vector<Written> written;
  written.reserve(static_cast<std::size_t>(read));
  for (std::size_t i = 0; i < read; ++i) {
    written.emplace_back(i, ReadEntryRecord(head, kHeaderBytes + i * kEntryBytes, false));
  }
  Settle(written, fileSize, directoryEnd, name, directory);
  return directory;
}

Directory ReadVersion1Directory(std::string_view directoryBytes, std::string_view directoryName,
                                std::uint64_t archiveSize, std::string_view archiveName) {
  Directory directory;
  // Whole records only: 70 bytes give 2 entries, and the 6 left over are reported.
  const std::size_t count = directoryBytes.size() / kEntryBytes;
  if (directoryBytes.size() % kEntryBytes != 0) {
    directory.problems.push_back(std::string(BaseName(directoryName)) + " ends inside an entry (" +
                                 Count(directoryBytes.size() % kEntryBytes, "byte", "bytes") +
                                 " after the last whole one); those are not read");
  }
  std::vector<Written> written;
  written.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    written.emplace_back(i, ReadEntryRecord(directoryBytes, i * kEntryBytes, true));
  }
  // Nothing is reserved, because the directory lies in its own file and an entry may start at byte
  // 0 of the archive. The bounds are those of the archive, not of the .dir file.
  Settle(written, archiveSize, 0, BaseName(archiveName), directory);
  return directory;
}

}  // namespace archive
