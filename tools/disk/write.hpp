#pragma once
// Files written by the front ends, never over what they read. Each is written
// to a temporary file beside its place, under a name created exclusively,
// flushed to the disk and closed, every step checked. All the files of one
// mend (a car's model and dictionary, a folder's loose files and archives)
// are staged before any is put in place: a failure leaves none of them, no
// temporary file, and a line that names every file not written.
//
// Putting them in place is one commit. A record of it (the journal, beside
// the outputs) is written and flushed first; then each file is renamed over
// its place in the journal's order, the folders flushed, and the journal
// removed. A crash before the journal stands leaves the old files; one after
// it, the next mend to those places finishes the renames (or, where that
// fails, puts the old files back) and says which. Until then, a crash can
// leave some files new and some old, the journal and temporary files beside
// them. SIGINT and SIGTERM remove the run's temporary files before it ends;
// during a commit they wait for its end.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/rewrite.hpp"
#include "disk/system.hpp"

namespace disk {

class Staging {
 public:
  Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  // Whatever is still staged is removed.
  ~Staging();

  // `bytes` staged for `path`. After a failure, later stages do nothing. A
  // `path` that is a symbolic link is written through to the file it names;
  // a file replaced keeps its permissions.
  void Stage(const std::string& path, const std::string& bytes);

  // The pieces of a rewritten archive staged for `path`: slices of `source`
  // (copied through a small buffer, holes of a sparse source kept as holes
  // where the system allows) and bytes made anew. A source shorter than its
  // slices is refused, never filled with zeros.
  void StagePieces(const std::string& path, const std::string& source, const std::vector<archive::Segment>& pieces);

  // Nothing is to be written, for the reason `line` (a file staged or not).
  void Refuse(const std::string& line);

  // A file this mend reads, as it was before its first byte was read: when
  // it is not the same file just before the outputs are put in place, none
  // is.
  void Watch(const std::string& path, const Identity& seen);

  // Every staged file put in place in one recorded commit. "" when all are;
  // else the line why not, which also names every file not written (a file
  // placed before the failure taken back, an older file there restored) or,
  // where one could not be taken back, which was. First, what earlier runs
  // that did not finish left beside these files is settled (Tidied).
  std::string PutInPlace();

  // What PutInPlace did with earlier runs' leftovers, a line each.
  const std::vector<std::string>& Tidied() const { return tidied_; }

 private:
  struct File {
    std::string path;       // as asked for, for the messages
    std::string target;     // the file to replace: `path` through its links
    std::string temporary;
  };
  bool Open(const std::string& path, File& file, std::FILE*& out);
  void Settle(File file, std::FILE* out, std::string why);
  std::string NoneWritten() const;
  std::string Changed() const;
  void RemoveStaged();

  std::vector<std::string> paths_;  // every file asked for, staged or not
  std::vector<File> files_;          // the staged ones
  std::vector<std::pair<std::string, Identity>> watched_;
  std::string fault_;  // the first failure's line
  std::vector<std::string> tidied_;
};

// One file staged and put in place: "" when written, else the line why not.
std::string WriteWholeFile(const std::string& path, const std::string& bytes);
std::string WritePieces(const std::string& path, const std::string& source,
                        const std::vector<archive::Segment>& pieces);

// True when the two paths name the same file (or the same place, when the
// second does not exist yet): an output that would overwrite an input.
bool SameFile(const std::string& a, const std::string& b);

// `folder` and the folders above it made where missing: "" when there, else
// "FOLDER: cannot be made (REASON)" with the system's reason for the folder
// that could not be made.
std::string MakeFolders(const std::string& folder);

// Before a mend writes to `outputs`: a commit that a run no longer running
// left half done in their common folder is finished (or, where it cannot be,
// undone), and the temporary files such runs left beside them are removed.
// → a line for each thing done.
std::vector<std::string> TidyAfterEarlierRuns(const std::vector<std::string>& outputs);

// Every temporary file's name holds this, then the run's process number: a
// staged file ends ".new", the second name of a file being replaced ".old",
// a commit's record ".journal". Earlier versions' NAME.PPPPPPPP-NNNNNNNN.part
// (the process number in hexadecimal) are tidied too.
inline constexpr const char* kTemporaryMark = ".kestrune-mend-";

}  // namespace disk
