#pragma once
// Builds model archives for tests and benchmarks: a version 2 archive from
// named files, or its directory alone from entries stated field by field,
// which is how damaged archives are made on purpose.

#include <cstdint>
#include <string>
#include <vector>

namespace archive::writer {

struct File {
  std::string name;
  std::string bytes;
};

// One directory entry as written: offset and size in 2,048-byte sectors.
struct EntryDesc {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;   // 16 bits in a version 2 directory
  std::string name;         // written in 24 bytes; 24 or more leave no zero byte
};

// "VER2", the count, the entries: the directory alone, `count` as given.
std::string Version2Directory(std::uint32_t count, const std::vector<EntryDesc>& entries);

// A version 1 directory file: the entries alone.
std::string Version1Directory(const std::vector<EntryDesc>& entries);

// Where each file goes: one after the other from the first whole sector past
// a version 2 directory of that many entries (`headerless`: from 0, for version 1).
std::vector<EntryDesc> Layout(const std::vector<File>& files, bool headerless = false);

// A whole version 2 archive: directory, then each file at its sector, padded.
std::string WriteArchive(const std::vector<File>& files);

// A version 1 archive's data file, its directory made with Layout(files, true).
std::string WriteVersion1Data(const std::vector<File>& files);

}  // namespace archive::writer
