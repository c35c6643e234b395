#include "archive/rewrite.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "archive/archive.hpp"
#include "text/bytes.hpp"

namespace archive {

namespace {

constexpr auto U32 = text::binary::U32At;

// Rounds up: 2,048 bytes take 1 sector, 2,049 take 2, and 0 take none.
std::uint64_t Sectors(std::uint64_t bytes) { return (bytes + kSectorBytes - 1) / kSectorBytes; }

std::string Label(std::size_t index, const EntryRecord& entry) {
  const std::uint64_t first = entry.offset / kSectorBytes, last = (entry.offset + entry.size) / kSectorBytes - 1;
  return "entry " + std::to_string(index + 1) + " \"" + std::string(entry.name) + "\" (" +
         (first == last ? "sector " + std::to_string(first)
                        : "sectors " + std::to_string(first) + " to " + std::to_string(last)) +
         ")";
}

// What makes the archive unsafe to mend, every fault a line: an entry over
// the directory (which the mend rewrites), one past the end (where the mend
// writes its new entries), and entries that share bytes without being one
// entry listed twice (a copy would keep the damage as it is).
std::vector<std::string> Damage(const std::vector<EntryRecord>& entries, std::uint64_t directoryEnd,
                                std::uint64_t archiveSize) {
  std::vector<std::string> faults;
  std::vector<std::size_t> byOffset;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryRecord& entry = entries[i];
    if (entry.size == 0) continue;
    if (entry.offset < directoryEnd) faults.push_back(Label(i, entry) + " lies over the archive's directory");
    if (entry.offset + entry.size > archiveSize) {
      faults.push_back(Label(i, entry) + " runs past the end of the archive (" + std::to_string(archiveSize) +
                       " bytes)");
    }
    byOffset.push_back(i);
  }
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].offset < entries[b].offset; });
  // Each entry against the one reaching furthest before it.
  std::optional<std::size_t> furthest;
  for (const std::size_t i : byOffset) {
    const EntryRecord& entry = entries[i];
    if (furthest) {
      const EntryRecord& before = entries[*furthest];
      const bool same = entry.offset == before.offset && entry.size == before.size;
      if (!same && entry.offset < before.offset + before.size) {
        faults.push_back(Label(i, entry) + " overlaps " + Label(*furthest, before));
      }
    }
    if (!furthest || entry.offset + entry.size > entries[*furthest].offset + entries[*furthest].size) furthest = i;
  }
  return faults;
}

}  // namespace

std::variant<std::vector<Segment>, std::string> RewriteVersion2(std::string_view head, std::uint64_t archiveSize,
                                                                const std::vector<Replacement>& replacements) {
  if (head.size() < kHeaderBytes || head.substr(0, 4) != "VER2") return std::string("not a version 2 archive");
  const std::uint64_t count = U32(head, 4);
  const std::uint64_t directoryEnd = kHeaderBytes + count * kEntryBytes;
  if (directoryEnd > head.size() || directoryEnd > archiveSize) {
    return std::string("the archive's directory runs past the bytes given");
  }
  std::string directory(head.substr(0, static_cast<std::size_t>(directoryEnd)));
  std::vector<EntryRecord> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < count; ++i) entries.push_back(ReadEntryRecord(head, kHeaderBytes + i * kEntryBytes, false));
  // The 16-bit size field caps an entry; the 32-bit offset caps where it starts.
  constexpr std::uint64_t kMaxSectors = 0xFFFF;
  constexpr std::uint64_t kMaxOffset = 0xFFFFFFFF;
  std::uint64_t at = Sectors(archiveSize);
  std::set<std::size_t> seen;
  for (const Replacement& replacement : replacements) {
    if (replacement.index >= count) return "no entry " + std::to_string(replacement.index) + " in the directory";
    if (!seen.insert(replacement.index).second) {
      return "entry " + std::to_string(replacement.index) + " is replaced twice";
    }
  }
  // A damaged archive is refused whether or not anything in it is replaced:
  // its copy would carry the damage on, or the mend's own writes land on it.
  if (const std::vector<std::string> faults = Damage(entries, directoryEnd, archiveSize); !faults.empty()) {
    std::string line = "the archive is damaged: ";
    for (std::size_t i = 0; i < faults.size(); ++i) line += (i == 0 ? "" : "; ") + faults[i];
    return line;
  }
  std::vector<Segment> added;
  for (const Replacement& replacement : replacements) {
    const std::uint64_t sectors = Sectors(replacement.bytes.size());
    if (sectors > kMaxSectors || at > kMaxOffset) {
      return "entry " + std::to_string(replacement.index) + " does not fit the archive's directory";
    }
    // The second size field goes to 0: a size left there from the old bytes
    // would be wrong.
    WriteEntryPlace(directory, kHeaderBytes + replacement.index * kEntryBytes, static_cast<std::uint32_t>(at),
                    static_cast<std::uint16_t>(sectors));
    Segment piece;
    piece.bytes = replacement.bytes;
    piece.bytes.resize(static_cast<std::size_t>(sectors * kSectorBytes), '\0');
    added.push_back(std::move(piece));
    at += sectors;
  }
  std::vector<Segment> pieces;
  pieces.push_back({false, 0, 0, std::move(directory)});
  if (archiveSize > directoryEnd) pieces.push_back({true, directoryEnd, archiveSize - directoryEnd, {}});
  if (!added.empty()) {
    const std::uint64_t padding = Sectors(archiveSize) * kSectorBytes - archiveSize;
    if (padding > 0) pieces.push_back({false, 0, 0, std::string(static_cast<std::size_t>(padding), '\0')});
  }
  for (Segment& piece : added) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace archive
