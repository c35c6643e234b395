#include "disk/copy_range.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace disk {

namespace {

bool WriteAll(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t done = pwrite(fd, data, size, at);
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
    at += done;
  }
  return true;
}

}  // namespace

bool CopyRange(std::FILE* in, std::uint64_t from, std::FILE* out, std::uint64_t to, std::uint64_t size) {
  if (std::fflush(out) != 0) return false;
  const int source = fileno(in), target = fileno(out);
  std::vector<char> buffer(1 << 20);
  const off_t end = static_cast<off_t>(from + size);
  off_t at = static_cast<off_t>(from);
  while (at < end) {
    // Only the data between the holes is read and written.
    off_t data = lseek(source, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) return true;  // holes to the end
      data = at;                        // no hole support: copy all
    }
    if (data >= end) return true;
    off_t hole = lseek(source, data, SEEK_HOLE);
    if (hole < 0) hole = end;
    hole = std::min(hole, end);
    for (off_t p = data; p < hole;) {
      const std::size_t want = static_cast<std::size_t>(std::min<off_t>(hole - p, static_cast<off_t>(buffer.size())));
      const ssize_t got = pread(source, buffer.data(), want, p);
      if (got <= 0) return false;
      if (!WriteAll(target, buffer.data(), static_cast<std::size_t>(got), static_cast<off_t>(to) + (p - static_cast<off_t>(from)))) {
        return false;
      }
      p += got;
    }
    at = hole;
  }
  return true;
}

bool WriteAt(std::FILE* out, std::uint64_t to, const std::string& bytes) {
  return std::fflush(out) == 0 && WriteAll(fileno(out), bytes.data(), bytes.size(), static_cast<off_t>(to));
}

bool FinishAt(std::FILE* out, std::uint64_t size) {
  return std::fflush(out) == 0 && ftruncate(fileno(out), static_cast<off_t>(size)) == 0;
}

}  // namespace disk
