#pragma once
// Copying a stretch of one open file into another at a given place: the one
// thing the systems do differently here. Linux skips a sparse source's holes
// (a model archive of a gigabyte may be mostly holes) and leaves them holes;
// elsewhere every byte is copied through a buffer.

#include <cstdint>
#include <cstdio>
#include <string>

namespace disk {

// Both files open in binary mode; the output written from `to` on.
bool CopyRange(std::FILE* in, std::uint64_t from, std::FILE* out, std::uint64_t to, std::uint64_t size);

// `bytes` written into `out` at `to`.
bool WriteAt(std::FILE* out, std::uint64_t to, const std::string& bytes);

// The output made `size` bytes long, its last holes included.
bool FinishAt(std::FILE* out, std::uint64_t size);

}  // namespace disk
