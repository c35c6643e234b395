#include "disk/copy_range.hpp"

#include <vector>

namespace disk {

namespace {

bool Seek(std::FILE* file, std::uint64_t at) { return _fseeki64(file, static_cast<long long>(at), SEEK_SET) == 0; }

}  // namespace

bool CopyRange(std::FILE* in, std::uint64_t from, std::FILE* out, std::uint64_t to, std::uint64_t size) {
  std::vector<char> buffer(1 << 20);
  if (!Seek(in, from) || !Seek(out, to)) return false;
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(size < buffer.size() ? size : buffer.size());
    if (std::fread(buffer.data(), 1, want, in) != want) return false;
    if (std::fwrite(buffer.data(), 1, want, out) != want) return false;
    size -= want;
  }
  return true;
}

bool WriteAt(std::FILE* out, std::uint64_t to, const std::string& bytes) {
  return Seek(out, to) && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

bool FinishAt(std::FILE* out, std::uint64_t size) {
  // Written in order, the file already ends at `size`.
  return std::fflush(out) == 0 && _fseeki64(out, 0, SEEK_END) == 0 && static_cast<std::uint64_t>(_ftelli64(out)) == size;
}

}  // namespace disk
