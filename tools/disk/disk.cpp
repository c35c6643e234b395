/*
 * Reads a file into memory within a size limit and words the reason when it cannot. The path is
 * looked at first, then the listed size, and only then is the file opened and read in blocks. Each
 * failure sets `fault` and returns at once, and the FaultLine pair turns that fault into the line
 * a tool prints.
 */
#include "disk/disk.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "modelfile/reader.hpp"

namespace disk {

Fault LookAt(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before `error`, which may be set for a missing file too; the other way round, such a
  // file could be reported as one that cannot be opened.
  if (status.type() == fs::file_type::not_found) return Fault::missing;
  if (error) return Fault::cannotOpen;  // a folder on the way that may not be looked into
  if (!fs::is_regular_file(status)) return Fault::notAFile;
  return Fault::none;
}

WholeFile ReadWholeFile(const std::string& path) {
  namespace fs = std::filesystem;
  WholeFile file;
  std::error_code error;
  file.fault = LookAt(path);
  if (file.fault != Fault::none) return file;
  file.size = fs::file_size(path, error);
  if (error) {
    file.fault = Fault::cannotRead;
    return file;
  }
  if (file.size > modelfile::kMaxFileBytes) {
    file.fault = Fault::tooLarge;
    return file;
  }
  // C streams: a failed read is told apart from the end of the file.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!stream) {
    file.fault = Fault::cannotOpen;
    return file;
  }
  // To the end, not to the size seen: the file may have grown meanwhile,
  // and it is still refused past the limit.
  file.bytes.reserve(static_cast<std::size_t>(file.size));
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream.get());
    file.bytes.append(buffer, got);
    // Checked after each block, so a growing file overshoots the limit by at most one 64 KiB
    // buffer. `size` is then what was read so far, taken before the bytes are dropped.
    if (file.bytes.size() > modelfile::kMaxFileBytes) {
      file.size = file.bytes.size();
      file.bytes.clear();
      file.fault = Fault::tooLarge;
      return file;
    }
    // A short block means the end or an error, and ferror below tells which. A file of exactly
    // 131072 bytes takes a third call that gets 0.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(stream.get())) {
    file.bytes.clear();
    file.fault = Fault::cannotRead;
    return file;
  }
  file.size = file.bytes.size();
  return file;
}

std::string FaultLine(Fault fault, std::string_view path) {
  const std::string name(path);
  switch (fault) {
    case Fault::none:
      return "";
    case Fault::missing:
      return name + ": no such file";
    case Fault::notAFile:
      return name + ": not a file";
    case Fault::cannotOpen:
      return name + ": cannot open the file";
    case Fault::cannotRead:
      return name + ": cannot read the file";
    case Fault::tooLarge:
      break;
  }
  return name + ": more than the tools read whole; not read";
}

std::string FaultLine(const WholeFile& file, std::string_view path) {
  const std::string name(path);
  if (file.fault != Fault::tooLarge) return FaultLine(file.fault, path);
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // Rounded up, so that one byte past 64 MiB reads as 65 MB and not as the limit itself.
  return name + ": " + std::to_string((file.size + kMiB - 1) / kMiB) + " MB, more than the tools read whole (" +
         std::to_string(modelfile::kMaxFileBytes / kMiB) + " MB at most); not read";
}

}  // namespace disk
