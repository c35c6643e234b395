#pragma once
// The game's model archive: its directory read from the archive's first bytes,
// never the whole file. Version 2 starts with "VER2", a 32-bit entry count and
// one 32-byte entry per file (32-bit offset and 16-bit size in 2,048-byte
// sectors, a 16-bit field that is 0, a 24-byte name ending in a zero byte).
// Version 1 has no header: its directory is a separate .dir file of the same
// entries with a 32-bit size and no unused field. Offsets count from the
// archive's start. Damage to an entry never stops the reading: each fault
// becomes a line of `problems` and every sound entry is still listed. Only a
// version 2 count larger than the file can hold stops it, before the
// directory is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

inline constexpr std::uint64_t kSectorBytes = 2048;
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kEntryBytes = 32;
inline constexpr std::size_t kNameBytes = 24;

// One entry as a directory writes it, from its first byte `at`: a 32-bit
// offset in sectors, the size in sectors (16 bits and a 16-bit field that is
// 0 in version 2, 32 bits in version 1), then the name.
struct EntryRecord {
  std::string_view name;     // the 24 bytes up to the first zero byte
  bool ended = false;        // the name has its zero byte
  std::uint64_t offset = 0;  // bytes
  std::uint64_t size = 0;    // bytes
};
EntryRecord ReadEntryRecord(std::string_view directory, std::size_t at, bool version1);
// A version 2 entry's place and size, in sectors, written over the record at
// `at`; its unused field made 0, as the game's own entries have it.
void WriteEntryPlace(std::string& directory, std::size_t at, std::uint32_t offsetSectors, std::uint16_t sectors);

struct Entry {
  std::size_t index = 0;    // its place in the directory, from 0
  std::string name;         // as written
  std::uint64_t offset = 0; // in bytes, from the archive's start
  std::uint64_t size = 0;   // in bytes
};

struct Directory {
  // Non-zero: the head given was too short; hand the reader this many bytes
  // from the archive's start (at most the file's size).
  std::uint64_t need = 0;
  // Empty for a version 2 archive; otherwise the one line that says what the
  // file is and what is read instead.
  std::string what;
  // A version 1 archive's directory file, when one was given: read it with
  // ReadVersion1Directory.
  bool readDirectoryFile = false;
  // The entries that can be read, in directory order: an entry whose name has
  // no end, repeats an earlier name or runs past the file is left out.
  std::vector<Entry> entries;
  std::vector<std::string> problems;
  // Nothing of the archive could be read: it is no archive of this game, or
  // its header is cut or damaged, or its directory file is still to come.
  bool unread = false;
};

// The archive's first bytes (`head`, as many as at hand) and its size.
// `directoryFile`: the name of a .dir file given beside it, or empty.
Directory ReadDirectory(std::string_view head, std::uint64_t fileSize, std::string_view fileName,
                        std::string_view directoryFile = {});

// A version 1 archive's directory from its .dir file's bytes.
Directory ReadVersion1Directory(std::string_view directoryBytes, std::string_view directoryName,
                                std::uint64_t archiveSize, std::string_view archiveName);

}  // namespace archive
