#pragma once
// Files written by the front ends, never over what they read. Each is written
// to a temporary file beside its place, under a name created exclusively,
// flushed to the disk and closed, every step checked; only then is it renamed
// into place in one step. Files that belong together (a car's model and its
// dictionary) are all staged before any is renamed: a failure leaves none of
// them, no temporary file, and a line that says why and what was left.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/rewrite.hpp"

namespace disk {

class Staging {
 public:
  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  // Whatever is still staged is removed.
  ~Staging();

  // `bytes` staged for `path`. After a failure, later stages do nothing.
  void Stage(const std::string& path, const std::string& bytes);

  // The pieces of a rewritten archive staged for `path`: slices of `source`
  // (copied through a small buffer, holes of a sparse source kept as holes
  // where the system allows) and bytes made anew. A source shorter than its
  // slices is refused, never filled with zeros.
  void StagePieces(const std::string& path, const std::string& source, const std::vector<pack::Piece>& pieces);

  // Every staged file renamed into place, in the order staged. "" when all
  // are; else the line why not, which also says that none of them was
  // written (a file placed before the failure taken back, an older file
  // there restored) or, where one could not be taken back, which was.
  std::string PutInPlace();

 private:
  struct File {
    std::string path;
    std::string temporary;
  };
  bool Open(const std::string& path, File& file, std::FILE*& out);
  void Settle(File file, std::FILE* out, std::string why);
  std::string NoneWritten() const;

  std::vector<std::string> paths_;  // every file asked for, staged or not
  std::vector<File> files_;          // the staged ones
  std::string fault_;  // the first failure's line
};

// One file staged and put in place: "" when written, else the line why not.
std::string WriteWholeFile(const std::string& path, const std::string& bytes);
std::string WritePieces(const std::string& path, const std::string& source, const std::vector<pack::Piece>& pieces);

// True when the two paths name the same file (or the same place, when the
// second does not exist yet): an output that would overwrite an input.
bool SameFile(const std::string& a, const std::string& b);

// The temporary names the writers use beside `path` end with this.
inline constexpr const char* kTemporarySuffix = ".part";

}  // namespace disk
