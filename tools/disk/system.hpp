#pragma once
// What the systems do differently here, behind one seam: creating a file that
// must not exist yet, flushing it to the disk itself, renaming over a file in
// one step, and copying a stretch of one open file into another. Linux skips
// a sparse source's holes (a model archive of a gigabyte may be mostly holes)
// and leaves them holes; elsewhere every byte is copied through a buffer.
// Each answer is "" when done, else the system's reason.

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
