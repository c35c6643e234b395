#pragma once
// What the systems do differently here, behind one seam: creating a file that
// must not exist yet, flushing it (and its folder) to the disk itself,
// renaming over a file in one step, telling a file from the same path changed,
// and copying a stretch of one open file into another. Linux skips
// a sparse source's holes (a model archive of a gigabyte may be mostly holes)
// and leaves them holes; elsewhere every byte is copied through a buffer.
// Each answer is "" when done, else the system's reason.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace disk {

// `path` created for writing, failing when anything is there already; null
// with `why` set when it cannot be. `exists`: it failed because the name is
// taken.
std::FILE* CreateNew(const std::string& path, std::string& why, bool& exists);

// What was written to `file` flushed through the system to the disk.
std::string FlushToDisk(std::FILE* file);

// `from` renamed to `to`, replacing a file there in one step.
std::string Replace(const std::string& from, const std::string& to);

// `path` removed; "" too when nothing was there.
std::string Remove(const std::string& path);

// A second name `to` for the file `from`.
std::string Link(const std::string& from, const std::string& to);

// The folder's list of names flushed to the disk, so that a rename in it
// survives a crash. Where the system has no such flush, "".
std::string FlushFolder(const std::string& folder);

// The folder `path` made, its parent being there; `exists`: something is
// there already.
std::string MakeFolder(const std::string& path, bool& exists);

// What a file is, as far as its folder and its inode tell: the same path
// rewritten, cut, grown or replaced by another file gives another identity.
struct Identity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified = 0, changed = 0;  // nanoseconds
  bool operator==(const Identity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified == o.modified && changed == o.changed;
  }
  bool operator!=(const Identity& o) const { return !(*this == o); }
};
std::string IdentityOf(const std::string& path, Identity& identity);

// The open file given the permissions of the file at `like`.
std::string CopyMode(std::FILE* file, const std::string& like);

// False when no program of that number runs any more.
bool IsRunning(std::uint32_t process);

// For tests of a crash: each step that creates, writes, renames, removes or
// flushes counts one. With KESTRUNE_TEST_KILL_AT=N in the environment the
// program kills itself at the Nth: before it, or in a write after half its
// bytes. `StepHook`, when set, is called first with the step's name
// ("create", "write", "copy", "finish", "flush", "rename", "link", "remove",
// "flush folder", "mode").
extern void (*StepHook)(const char* step);
// True when the caller is to stop halfway and call Die.
bool Step(const char* step);
[[noreturn]] void Die();

// The reason for the C library's last failure (errno).
std::string LastReason();

// A number that differs between the programs running at once.
std::uint32_t ProcessNumber();

// The size of an open file, or a reason.
std::string SizeOf(std::FILE* file, std::uint64_t& size);

// Both files open in binary mode; the output written from `to` on. The source
// must hold the whole stretch: one that is shorter, or shrinks meanwhile, is
// a failure, never a gap filled with zeros.
std::string CopyRange(std::FILE* in, std::uint64_t from, std::FILE* out, std::uint64_t to, std::uint64_t size);

// `bytes` written into `out` at `to`.
std::string WriteAt(std::FILE* out, std::uint64_t to, const std::string& bytes);

// The output made `size` bytes long, its last holes included.
std::string FinishAt(std::FILE* out, std::uint64_t size);

}  // namespace disk
