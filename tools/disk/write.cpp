/*
 * Writes each output under a temporary name and renames it into place only once its bytes are
 * flushed and closed. A stage call goes through Open, the writing and then Settle, which either
 * adds the file to files_ or removes it and sets fault_. The first fault makes later stages do
 * nothing and PutInPlace discard everything staged. PutInPlace renames in staging order and, when
 * one rename fails, takes back the files already placed.
 */
#include "disk/write.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "disk/system.hpp"

namespace disk {

namespace fs = std::filesystem;

namespace {

// A name beside `path` that this program has not used: the process's number
// and a count, so that two runs never share one; the caller creates it
// exclusively and tries another when it is taken all the same.
std::string TemporaryName(const std::string& path) {
  // Starting from the clock makes it unlikely that a later process given the same number meets
  // names an earlier one left behind.
  static std::atomic<std::uint32_t> count{
      static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  // The suffix takes 18 characters and a terminator: a dot, eight hex digits, a dash and eight
  // more.
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x-%08x", static_cast<unsigned>(ProcessNumber()),
                static_cast<unsigned>(count++));
  return path + suffix + kTemporarySuffix;
}

std::string Reasoned(const std::string& path, const std::string& what, const std::string& why) {
  return path + ": " + what + " (" + why + ")";
}

using Source = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

}  // namespace

// After PutInPlace the list is empty, so this matters when staging is abandoned before that call.
Staging::~Staging() {
  std::error_code error;
  for (const File& file : files_) fs::remove(file.temporary, error);
}

// Only a name already taken is worth another try; any other failure would repeat, so it ends the
// loop. On success the caller owns `out` and must hand it to Settle, which closes it.
bool Staging::Open(const std::string& path, File& file, std::FILE*& out) {
  std::string why;
  for (int attempt = 0; attempt < 64; ++attempt) {
    file = {path, TemporaryName(path)};
    bool exists = false;
    out = CreateNew(file.temporary, why, exists);
    if (out != nullptr) return true;
    if (!exists) break;
  }
  fault_ = Reasoned(path, "cannot be written", why);
  return false;
}

// The staged file flushed to the disk and closed, or removed with the reason.
void Staging::Settle(File file, std::FILE* out, std::string why) {
  if (why.empty()) why = FlushToDisk(out);
  // The close runs even after a failed write, to release the handle, but its own error counts only
  // when no earlier reason exists.
  if (std::fclose(out) != 0 && why.empty()) why = LastReason();
  if (!why.empty()) {
    std::error_code error;
    // Removal follows the close because Windows does not normally delete an open file.
    fs::remove(file.temporary, error);
    fault_ = Reasoned(file.path, "cannot be written", why);
    return;
  }
  files_.push_back(std::move(file));
}

void Staging::Stage(const std::string& path, const std::string& bytes) {
  // Recorded before the fault check, so that the failure line also names files that were skipped.
  paths_.push_back(path);
  File file;
  std::FILE* out = nullptr;
  if (!fault_.empty() || !Open(path, file, out)) return;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  Settle(std::move(file), out, written ? "" : LastReason());
}

void Staging::StagePieces(const std::string& path, const std::string& source, const std::vector<pack::Piece>& pieces) {
  paths_.push_back(path);
  if (!fault_.empty()) return;
  const Source in(std::fopen(source.c_str(), "rb"), std::fclose);
  if (!in) {
    fault_ = Reasoned(path, "cannot read " + source, LastReason());
    return;
  }
  // The whole source is there before anything is copied.
  std::uint64_t have = 0, needed = 0;
  // The furthest end of a slice counts, not the sum of sizes: offset 4 with size 6000 needs 6004
  // bytes, so a 5000-byte source is refused before a temporary file is created.
  for (const pack::Piece& piece : pieces) {
    if (piece.original) needed = std::max(needed, piece.offset + piece.size);
  }
  if (std::string why = SizeOf(in.get(), have); !why.empty()) {
    fault_ = Reasoned(path, "cannot read " + source, why);
    return;
  }
  if (have < needed) {
    fault_ = path + ": not written: " + source + " has " + std::to_string(have) + " bytes, fewer than the " +
             std::to_string(needed) + " its directory needs";
    return;
  }
  File file;
  std::FILE* out = nullptr;
  if (!Open(path, file, out)) return;
  std::string why;
  std::uint64_t at = 0;
  for (const pack::Piece& piece : pieces) {
    // `at` is the place in the output, piece.offset the place in the source. After a 4-byte head,
    // a 4996-byte slice lands at 4 and the tail at 5000.
    why = piece.original ? CopyRange(in.get(), piece.offset, out, at, piece.size) : WriteAt(out, at, piece.bytes);
    if (!why.empty()) break;
    at += piece.Size();
  }
  if (why.empty()) why = FinishAt(out, at);
  Settle(std::move(file), out, why);
}

// Empty for a single file, whose own line already says it failed.
std::string Staging::NoneWritten() const {
  if (paths_.size() < 2) return "";
  if (paths_.size() == 2) return "; neither " + paths_[0] + " nor " + paths_[1] + " was written";
  std::string names;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == paths_.size() ? " and " : ", ") + paths_[i];
  }
  return "; none of " + names + " was written";
}

std::string Staging::PutInPlace() {
  std::error_code error;
  // Files before `from` have been renamed already, so their temporary names are gone.
  const auto removeStaged = [&](std::size_t from) {
    for (std::size_t i = from; i < files_.size(); ++i) fs::remove(files_[i].temporary, error);
    files_.clear();
  };
  if (!fault_.empty()) {
    removeStaged(0);
    return fault_ + NoneWritten();
  }
  struct Placed {
    std::string path;
    std::string kept;  // the older file there, under a second name
    bool existed = false;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // symlink_status looks at the link itself, so a link with a missing target still counts as an
    // existing entry.
    Placed now{files_[i].path, "", fs::exists(fs::symlink_status(files_[i].path, error))};
    // A file placed before the last may have to be taken back: the older one
    // stays reachable until every file is in place.
    if (now.existed && i + 1 < files_.size()) {
      // The last file needs no second name, since no later rename can fail. If the link cannot be
      // made, `kept` is empty and the older file cannot be restored.
      now.kept = TemporaryName(now.path);
      fs::create_hard_link(now.path, now.kept, error);
      if (error) now.kept.clear();
    }
    const std::string why = Replace(files_[i].temporary, files_[i].path);
    if (why.empty()) {
      placed.push_back(std::move(now));
      continue;
    }
    if (!now.kept.empty()) fs::remove(now.kept, error);
    removeStaged(i);
    std::vector<std::string> left;
    // Newest first, so a path staged twice steps back through its first new version to the older
    // file.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      bool back = false;
      // A kept file is moved back over the new one, and a file that was not there before is
      // removed. One that existed without a kept link stays replaced and is reported.
      if (!it->kept.empty()) {
        back = Replace(it->kept, it->path).empty();
      } else if (!it->existed) {
        back = fs::remove(it->path, error);
      }
      if (!back) left.insert(left.begin(), it->path);
    }
    std::string line = Reasoned(now.path, "cannot be put in place", why);
    if (left.empty()) return line + NoneWritten();
    for (std::size_t k = 0; k < left.size(); ++k) line += (k == 0 ? "; " : ", ") + left[k];
    return line + (left.size() == 1 ? " was" : " were") + " written all the same";
  }
  // The second names go only now, because a failure at any earlier rename would have needed them.
  for (const Placed& file : placed) {
    if (!file.kept.empty()) fs::remove(file.kept, error);
  }
  files_.clear();
  return "";
}

std::string WriteWholeFile(const std::string& path, const std::string& bytes) {
  Staging staging;
  staging.Stage(path, bytes);
  return staging.PutInPlace();
}

std::string WritePieces(const std::string& path, const std::string& source, const std::vector<pack::Piece>& pieces) {
  Staging staging;
  staging.StagePieces(path, source, pieces);
  return staging.PutInPlace();
}

// Two existing files are compared by identity, so different spellings and links match. Otherwise
// the resolved paths are compared.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::exists(b, error) && fs::exists(a, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

}  // namespace disk
