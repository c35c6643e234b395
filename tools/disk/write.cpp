#include "disk/write.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "disk/copy_range.hpp"

namespace disk {

namespace fs = std::filesystem;

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string Temporary(const std::string& path) { return path + ".part"; }

// Renames the temporary file into place, or removes it.
std::string Settle(const std::string& path, bool written, const std::string& why) {
  std::error_code error;
  if (!written) {
    fs::remove(Temporary(path), error);
    return path + ": " + why;
  }
  fs::rename(Temporary(path), path, error);
  if (error) {
    fs::remove(Temporary(path), error);
    return path + ": cannot be written";
  }
  return "";
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& bytes) {
  bool written = false;
  {
    const File out(std::fopen(Temporary(path).c_str(), "wb"), std::fclose);
    if (!out) return path + ": cannot be written";
    written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() && std::fflush(out.get()) == 0;
  }
  return Settle(path, written, "cannot be written whole");
}

std::string WritePieces(const std::string& path, const std::string& source, const std::vector<pack::Piece>& pieces) {
  bool written = true;
  {
    const File in(std::fopen(source.c_str(), "rb"), std::fclose);
    const File out(std::fopen(Temporary(path).c_str(), "wb"), std::fclose);
    if (!out) return path + ": cannot be written";
    if (!in) return Settle(path, false, "cannot read " + source);
    std::uint64_t at = 0;
    for (const pack::Piece& piece : pieces) {
      if (piece.original) {
        written = written && CopyRange(in.get(), piece.offset, out.get(), at, piece.size);
      } else {
        written = written && std::fflush(out.get()) == 0 && WriteAt(out.get(), at, piece.bytes);
      }
      at += piece.Size();
      if (!written) break;
    }
    written = written && FinishAt(out.get(), at) && std::fflush(out.get()) == 0;
  }
  return Settle(path, written, "cannot be written whole");
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::exists(b, error) && fs::exists(a, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

}  // namespace disk
