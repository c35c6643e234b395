#pragma once
// Whole files from disk, for the front ends only: the formats below take
// bytes. A file past the readers' limit (modelfile::kMaxFileBytes) is refused
// before any of it is read, so a wrong file of gigabytes costs nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace disk {

// Why a file was not read.
enum class Fault { none, missing, notAFile, cannotOpen, cannotRead, tooLarge };

struct WholeFile {
  std::string bytes;       // the whole file when `fault` is none
  Fault fault = Fault::none;
  std::uint64_t size = 0;  // the file's size as its folder lists it, when known

  bool Read() const { return fault == Fault::none; }
};

WholeFile ReadWholeFile(const std::string& path);

// What stops the file at `path` being read before it is opened: missing,
// notAFile, cannotOpen (a folder on the way may not be looked into), or none.
Fault LookAt(const std::string& path);

// The one table of the lines that say why the file at `path` was not read,
// for every tool that reads one: "PATH: no such file", "PATH: not a file",
// "PATH: cannot open the file", "PATH: cannot read the file", or, past the
// limit, "PATH: N MB, more than the tools read whole (64 MB at most); not
// read". "" when it was read.
std::string FaultLine(const WholeFile& file, std::string_view path);
std::string FaultLine(Fault fault, std::string_view path);

}  // namespace disk
