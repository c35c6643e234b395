/*
 * Implements the disk steps on Linux with plain system calls, returning "" or the system's reason.
 * Functions that take a C stream for output flush its buffer before they work on the descriptor,
 * so buffered bytes cannot land later over newer ones. Steps that change the disk first pass
 * through Step, which can end the program there to imitate a crash. Copying and writing share
 * WriteAll, which takes explicit offsets and leaves the file position alone.
 */
#include "disk/system.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Archives pass 2 GiB: a 32-bit build must seek with 64-bit offsets.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace disk {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Counts as one step however many calls it takes. A short write moves all three values on: 4 of 10
// bytes done leaves 6 to write, 4 further along.
std::string WriteAll(int fd, const char* data, std::size_t size, off_t at) {
  if (Step("write")) {
    if (size > 1) pwrite(fd, data, size / 2, at);
    Die();
  }
  while (size > 0) {
    const ssize_t done = pwrite(fd, data, size, at);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return Reason(errno);
    // Without this, a call that makes no progress would loop for good.
    if (done == 0) return "nothing could be written";
    data += done;
    size -= static_cast<std::size_t>(done);
    at += done;
  }
  return "";
}

std::string ShortSource(std::uint64_t size, std::uint64_t end) {
  return "the source has " + std::to_string(size) + " bytes, fewer than the " + std::to_string(end) +
         " to copy";
}

// "" when the source still holds `end` bytes.
std::string StillHolds(int fd, std::uint64_t end) {
  // Asks the open descriptor, so a file put at the same path meanwhile does not change the answer.
  struct stat status {};
  if (fstat(fd, &status) != 0) return Reason(errno);
  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  return size < end ? ShortSource(size, end) : "";
}

}  // namespace

void (*StepHook)(const char* step) = nullptr;

bool Step(const char* step) {
  if (StepHook != nullptr) StepHook(step);
  static std::size_t count = 0;
  const char* at = std::getenv("KESTRUNE_TEST_KILL_AT");
  // The count rises only while the variable is set, and before the comparison: 1 stops at the
  // first step, while 0 or text that is no number never matches.
  return at != nullptr && ++count == std::strtoull(at, nullptr, 10);
}

void Die() {
  // SIGKILL cannot be caught, so no destructor runs and no stream buffer is flushed, as in a real
  // crash.
  kill(getpid(), SIGKILL);
  _exit(137);
}

std::FILE* CreateNew(const std::string& path, std::string& why, bool& exists) {
  if (Step("create")) Die();
  // O_EXCL makes the test for an existing name and the creation one step, so two programs cannot
  // both create the file.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  exists = fd < 0 && errno == EEXIST;
  if (fd < 0) {
    why = Reason(errno);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    why = Reason(errno);
    close(fd);
    // The file can be removed because O_EXCL has shown that this call made it. The reason is taken
    // first, as close and unlink may change errno.
    unlink(path.c_str());
  }
  return file;
}

std::string FlushToDisk(std::FILE* file) {
  // The stream's buffer has to reach the system first; fsync knows nothing of bytes still held in
  // it.
  if (std::fflush(file) != 0) return Reason(errno);
  if (Step("flush")) Die();
  return fsync(fileno(file)) == 0 ? "" : Reason(errno);
}

std::string Replace(const std::string& from, const std::string& to) {
  if (Step("rename")) Die();
  return std::rename(from.c_str(), to.c_str()) == 0 ? "" : Reason(errno);
}

std::string Remove(const std::string& path) {
  if (Step("remove")) Die();
  return unlink(path.c_str()) == 0 || errno == ENOENT ? "" : Reason(errno);
}

std::string Link(const std::string& from, const std::string& to) {
  if (Step("link")) Die();
  return link(from.c_str(), to.c_str()) == 0 ? "" : Reason(errno);
}

std::string FlushFolder(const std::string& folder) {
  if (Step("flush folder")) Die();
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  // Some file systems cannot flush a folder; their renames are as safe as they get.
  std::string why = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? "" : Reason(errno);
  // `why` is already settled, so a change of errno in close does no harm.
  close(fd);
  return why;
}

std::string MakeFolder(const std::string& path, bool& exists) {
  exists = false;
  if (mkdir(path.c_str(), 0777) == 0) return "";
  exists = errno == EEXIST;
  // A folder already there gives a reason too, so a caller that accepts one has to look at
  // `exists`.
  return Reason(errno);
}

std::string IdentityOf(const std::string& path, Identity& identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return Reason(errno);
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::uint64_t>(status.st_size);
  identity.modified = std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
  // A program can set the modification time back, but doing so moves the change time on. Two
  // seconds and 5 ns become 2000000005.
  identity.changed = std::int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
  return "";
}

std::string CopyMode(std::FILE* file, const std::string& like) {
  struct stat status {};
  // With no file to take the mode from, the open file keeps its own and no step is counted.
  if (stat(like.c_str(), &status) != 0) return errno == ENOENT ? "" : Reason(errno);
  if (Step("mode")) Die();
  // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
  return fchmod(fileno(file), status.st_mode & 07777) == 0 ? "" : Reason(errno);
}

bool IsRunning(std::uint32_t process) {
  // Signal 0 only tests whether the process exists, and EPERM means it does but belongs to someone
  // else. 0 is ruled out because kill would take it as the caller's own process group.
  return process != 0 && (kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM);
}

std::string LastReason() { return Reason(errno); }

std::uint32_t ProcessNumber() { return static_cast<std::uint32_t>(getpid()); }

std::string SizeOf(std::FILE* file, std::uint64_t& size) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) return Reason(errno);
  size = static_cast<std::uint64_t>(status.st_size);
  return "";
}

std::string CopyRange(std::FILE* in, std::uint64_t from, std::FILE* out, std::uint64_t to, std::uint64_t size) {
  if (std::fflush(out) != 0) return Reason(errno);
  if (Step("copy")) Die();
  const int source = fileno(in), target = fileno(out);
  const off_t end = static_cast<off_t>(from + size);
  // A short source is refused before anything is copied.
  if (std::string why = StillHolds(source, from + size); !why.empty()) return why;
  std::vector<char> buffer(1 << 20);
  off_t at = static_cast<off_t>(from);
  while (at < end) {
    // Only the data between the holes is read and written.
    off_t data = lseek(source, at, SEEK_DATA);
    if (data < 0) {
      // No data from here on: holes to the end, unless the file has shrunk.
      if (errno == ENXIO) return StillHolds(source, from + size);
      data = at;  // no hole support: copy all
    }
    // The next data lies behind the stretch, so what is left of it is a hole.
    if (data >= end) break;
    off_t hole = lseek(source, data, SEEK_HOLE);
    if (hole < 0) hole = end;
    hole = std::min(hole, end);
    for (off_t p = data; p < hole;) {
      const std::size_t want = static_cast<std::size_t>(std::min<off_t>(hole - p, static_cast<off_t>(buffer.size())));
      const ssize_t got = pread(source, buffer.data(), want, p);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Reason(errno);
      if (got == 0) {
        const std::string why = StillHolds(source, from + size);
        return why.empty() ? "the source ended during the copy" : why;
      }
      // The distance into the stretch is kept: with `from` 100 and `to` 1000, source byte 150 goes
      // to 1050.
      const std::string why =
          WriteAll(target, buffer.data(), static_cast<std::size_t>(got), static_cast<off_t>(to) + (p - static_cast<off_t>(from)));
      if (!why.empty()) return why;
      p += got;
    }
    // The hole itself is never written, so the output must hold no older data there. A hole at the
    // very end does not lengthen the output either; FinishAt does that.
    at = hole;
  }
  // A source cut short behind the copy leaves holes where its data was.
  return StillHolds(source, from + size);
}

std::string WriteAt(std::FILE* out, std::uint64_t to, const std::string& bytes) {
  if (std::fflush(out) != 0) return Reason(errno);
  return WriteAll(fileno(out), bytes.data(), bytes.size(), static_cast<off_t>(to));
}

std::string FinishAt(std::FILE* out, std::uint64_t size) {
  if (std::fflush(out) != 0) return Reason(errno);
  if (Step("finish")) Die();
  // Lengthens the file with a hole that reads as zeros, or cuts it, so it belongs after the last
  // write.
  return ftruncate(fileno(out), static_cast<off_t>(size)) == 0 ? "" : Reason(errno);
}

}  // namespace disk
