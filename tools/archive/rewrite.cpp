/*
 * Replaces entries of a version 2 archive without moving the old data: new bytes go after the
 * archive's end and only the directory is changed to point at them. EntryIndex finds an entry's
 * index by name, and a Replacement takes such an index. RewriteVersion2 checks everything it was
 * given, then returns either an error text or the pieces that make up the new file when written in
 * order. Both need the head to hold the whole directory.
 */
#include "archive/rewrite.hpp"

#include <algorithm>
#include <set>

#include "archive/archive.hpp"
#include "text/bytes.hpp"

namespace pack {

namespace {

constexpr auto U32 = binary::U32At;
std::uint64_t U16(std::string_view bytes, std::size_t at) { return binary::U16At(bytes, at); }
using binary::SetU32;

// Rounds up: 2,048 bytes take 1 sector, 2,049 take 2, and 0 take none.
std::uint64_t Sectors(std::uint64_t bytes) { return (bytes + kSectorBytes - 1) / kSectorBytes; }

}  // namespace

std::optional<std::size_t> EntryIndex(std::string_view head, std::string_view name) {
  if (head.size() < kHeaderBytes || head.substr(0, 4) != "VER2") return std::nullopt;
  const std::uint64_t count = U32(head, 4);
  if (kHeaderBytes + count * kEntryBytes > head.size()) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view field = head.substr(kHeaderBytes + i * kEntryBytes + 8, kNameBytes);
    // The match is exact, letter case included, and the first one wins. When the field has no zero
    // byte, find gives npos and the minimum falls back to all 24 bytes.
    if (field.substr(0, std::min(field.find('\0'), field.size())) == name) return i;
  }
  return std::nullopt;
}

std::variant<std::vector<Piece>, std::string> RewriteVersion2(std::string_view head, std::uint64_t archiveSize,
                                                              const std::vector<Replacement>& replacements) {
  if (head.size() < kHeaderBytes || head.substr(0, 4) != "VER2") return std::string("not a version 2 archive");
  const std::uint64_t count = U32(head, 4);
  const std::uint64_t directoryEnd = kHeaderBytes + count * kEntryBytes;
  if (directoryEnd > head.size() || directoryEnd > archiveSize) {
    return std::string("the archive's directory runs past the bytes given");
  }
  std::string directory(head.substr(0, static_cast<std::size_t>(directoryEnd)));
  // The 16-bit size field caps an entry; the 32-bit offset caps where it starts.
  constexpr std::uint64_t kMaxSectors = 0xFFFF;
  constexpr std::uint64_t kMaxOffset = 0xFFFFFFFF;
  // Counted in sectors, as the directory stores it: the first sector boundary at or after the
  // archive's end. For 5,000 bytes that is sector 3.
  std::uint64_t at = Sectors(archiveSize);
  // Serves twice: it refuses a second replacement of one entry, and it exempts replaced entries
  // from the end check below, since their old range is given up.
  std::set<std::size_t> seen;
  for (const Replacement& replacement : replacements) {
    if (replacement.index >= count) return "no entry " + std::to_string(replacement.index) + " in the directory";
    if (!seen.insert(replacement.index).second) {
      return "entry " + std::to_string(replacement.index) + " is replaced twice";
    }
  }
  // New bytes go past the file's end: an entry that stays and points there
  // would read them as its own. With nothing new the file stays as it is.
  for (std::size_t i = 0; !replacements.empty() && i < count; ++i) {
    const std::size_t field = kHeaderBytes + i * kEntryBytes;
    const std::uint64_t offset = U32(head, field) * kSectorBytes;
    const std::uint64_t end = offset + U16(head, field + 4) * kSectorBytes;
    if (end > archiveSize && seen.count(i) == 0) {
      const std::string_view name = head.substr(field + 8, kNameBytes);
      return "entry " + std::to_string(i + 1) + " \"" + std::string(name.substr(0, name.find('\0'))) +
             "\" runs past the end of the archive (bytes " + std::to_string(offset) + " to " + std::to_string(end) +
             ", the file has " + std::to_string(archiveSize) + "), where a mend writes its new entries";
    }
  }
  std::vector<Piece> added;
  for (const Replacement& replacement : replacements) {
    const std::uint64_t sectors = Sectors(replacement.bytes.size());
    if (sectors > kMaxSectors || at > kMaxOffset) {
      return "entry " + std::to_string(replacement.index) + " does not fit the archive's directory";
    }
    const std::size_t field = kHeaderBytes + replacement.index * kEntryBytes;
    // The cast loses nothing, because `at` was just checked against the 32-bit limit.
    SetU32(directory, field, static_cast<std::uint32_t>(at));
    // The 16-bit size, then the second size field, 0 as the game's own
    // entries have it: a size left there from the old bytes would be wrong.
    directory[field + 4] = static_cast<char>(sectors & 0xFF);
    // Low byte first: 300 sectors is 0x012C, stored as 2C then 01.
    directory[field + 5] = static_cast<char>((sectors >> 8) & 0xFF);
    directory[field + 6] = 0;
    directory[field + 7] = 0;
    Piece piece;
    piece.bytes = replacement.bytes;
    // Filled with zeros to whole sectors, so the next entry starts on a boundary and `at` stays
    // true: 5,000 bytes become 6,144.
    piece.bytes.resize(static_cast<std::size_t>(sectors * kSectorBytes), '\0');
    added.push_back(std::move(piece));
    at += sectors;
  }
  std::vector<Piece> pieces;
  // The order matters, as the new offsets hold only if the directory, the old remainder, the
  // padding and the added entries follow one another like this.
  pieces.push_back({false, 0, 0, std::move(directory)});
  // The old remainder is named by offset and length instead of being copied, and still contains
  // the replaced entries' old bytes.
  if (archiveSize > directoryEnd) pieces.push_back({true, directoryEnd, archiveSize - directoryEnd, {}});
  if (!added.empty()) {
    // Brings the old end up to the sector where `at` began: 6,144 - 5,000 = 1,144 zero bytes.
    const std::uint64_t padding = Sectors(archiveSize) * kSectorBytes - archiveSize;
    if (padding > 0) pieces.push_back({false, 0, 0, std::string(static_cast<std::size_t>(padding), '\0')});
  }
  for (Piece& piece : added) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace pack
