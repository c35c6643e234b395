/*
 * Writes files so that each appears whole, and a group of them together. Staging puts the bytes in
 * temporary files beside their targets and flushes them; PutInPlace then gives older files a
 * second name, records the commit in a journal and renames the temporaries over the targets. If a
 * rename fails, Undo puts the older files back. TidyAfterEarlierRuns uses the journal of a process
 * that has ended to finish or undo its commit, then removes its stray files. The list of temporary
 * names and the `committing` flag are shared with the signal handler, which cleans up at once or
 * waits for the commit's end.
 */
#include "disk/write.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "disk/system.hpp"

namespace disk {

namespace fs = std::filesystem;

namespace {

std::string Reasoned(const std::string& path, const std::string& what, const std::string& why) {
  return path + ": " + what + " (" + why + ")";
}

std::string Run() { return std::to_string(ProcessNumber()); }

// PATH.kestrune-mend-PID-N.KIND: the run's own name for a file beside
// `path`; the caller creates it exclusively and tries another when it is
// taken all the same.
std::string TemporaryName(const std::string& path, const char* kind) {
  // One count for the whole process, shared by the .new and .old names, so two Staging objects
  // writing the same target get different names, ending for instance in -0.new and -1.new.
  static std::atomic<std::uint32_t> count{0};
  return path + kTemporaryMark + Run() + "-" + std::to_string(count++) + kind;
}

std::string Folder(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has an empty parent; "." keeps the result usable as a folder to list or
  // flush.
  return parent.empty() ? "." : parent.string();
}

// The folder that holds every output, where the commit's journal goes.
std::string CommonFolder(const std::vector<std::string>& paths) {
  // Compares whole path components: a/b/x and a/c/y share "a", while ab/x and a/y share nothing
  // and give ".".
  std::optional<fs::path> common;
  for (const std::string& path : paths) {
    const fs::path folder = fs::path(Folder(path)).lexically_normal();
    if (!common) {
      common = folder;
      continue;
    }
    fs::path shared;
    for (auto a = common->begin(), b = folder.begin(); a != common->end() && b != folder.end() && *a == *b; ++a, ++b) {
      shared /= *a;
    }
    common = shared;
  }
  return !common || common->empty() ? "." : common->string();
}

// The name has no output's name in front, which is how IsJournal and RunOf recognise it.
std::string JournalOf(const std::string& folder, const std::string& run) {
  return (fs::path(folder) / ("kestrune-mend-" + run + ".journal")).string();
}

// `path` through its symbolic links to the file they name, there or not.
std::string Through(const std::string& path) {
  std::error_code error;
  fs::path at = path;
  // The limit of 40 ends a loop of links. A relative link counts from the folder that holds it.
  // Without this resolution, the later rename would replace the link itself instead of the file it
  // names.
  for (int depth = 0; depth < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++depth) {
    const fs::path to = fs::read_symlink(at, error);
    if (error) break;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at.string();
}

using Source = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The run's temporary files, for a signal handler to remove: a list that
// only grows, of slots marked in use, since a handler may not allocate.
struct Slot {
  // Slots are never freed or unlinked, so a handler can walk the list at any moment. `used` says
  // whether `path` currently names a file to remove.
  std::atomic<Slot*> next{nullptr};
  std::atomic<bool> used{false};
  std::unique_ptr<char[]> path;
  // The size of the buffer at `path`, its terminating zero included.
  std::size_t room = 0;
};
std::atomic<Slot*> slots{nullptr};
// A commit under way holds a signal back to its end, when the temporary
// files are gone or in place.
std::atomic<bool> committing{false};
// The signal that arrived during a commit, or 0 for none; a later one overwrites an earlier one.
volatile std::sig_atomic_t heldSignal = 0;

void RemoveRegistered() {
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next.load()) {
    // The plain C call takes the stored characters as they are; Remove would need a std::string
    // built, which may allocate.
    if (slot->used.load()) std::remove(slot->path.get());
  }
}

extern "C" void OnSignal(int signal) {
  if (committing.load()) {
    heldSignal = signal;
    return;
  }
  RemoveRegistered();
  // With the default action back, raising the signal again ends the process by that signal, as if
  // it had not been caught.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Handle(int signal) {
  const auto old = std::signal(signal, OnSignal);
  // A signal that was ignored before, as for a process started under nohup, stays ignored. The old
  // setting is only known once a new one is made, so it has to be put back.
  if (old == SIG_IGN) std::signal(signal, SIG_IGN);
}

// Takes a free slot with enough room, or adds one at the head of the list. The path is in place
// before `used` is set, and a new slot is complete before `slots` points to it, so the handler
// does not see a half-filled one. The first call also installs the handlers.
Slot* Register(const std::string& path) {
  static const bool installed = [] {
    Handle(SIGINT);
    Handle(SIGTERM);
    return true;
  }();
  (void)installed;
  Slot* slot = slots.load();
  while (slot != nullptr && (slot->used.load() || slot->room <= path.size())) slot = slot->next.load();
  if (slot == nullptr) {
    slot = new Slot;
    // At least 256 bytes, so that a slot made for a short path can serve longer ones later; a path
    // of 300 characters gets 301.
    slot->room = std::max<std::size_t>(path.size() + 1, 256);
    slot->path.reset(new char[slot->room]);
    std::memcpy(slot->path.get(), path.c_str(), path.size() + 1);
    slot->used = true;
    slot->next = slots.load();
    slots = slot;
    return slot;
  }
  std::memcpy(slot->path.get(), path.c_str(), path.size() + 1);
  slot->used = true;
  return slot;
}

void Unregister(const std::string& path) {
  // Only the mark is cleared: the slot and its buffer stay for Register to use again.
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next.load()) {
    if (slot->used.load() && path == slot->path.get()) slot->used = false;
  }
}

// A temporary file removed and forgotten.
void Drop(const std::string& path) {
  // Removed before it is forgotten, so a signal between the two still finds the name in the list.
  Remove(path);
  Unregister(path);
}

// One commit, as its journal records it: each file's place, its staged
// bytes, and the second name of the older file there (empty when none was,
// or no second name could be made).
struct Entry {
  std::string target, temporary, kept;
  // True with an empty `kept` means that an older file was there but has no second name, so Undo
  // cannot bring it back.
  bool existed = false;
};

constexpr const char* kJournalHead = "kestrune mend journal 1";

std::string JournalText(const std::vector<Entry>& entries) {
  std::string text = std::string(kJournalHead) + "\n" + std::to_string(entries.size()) + "\n";
  for (const Entry& entry : entries) {
    for (const std::string* field : {&entry.target, &entry.temporary, &entry.kept}) {
      // The length comes first, so a path with spaces or line breaks is read back exactly: car.dff
      // becomes "7 car.dff", and an empty field "0 ".
      text += std::to_string(field->size()) + " " + *field + "\n";
    }
    text += entry.existed ? "1\n" : "0\n";
  }
  return text;
}

std::optional<std::vector<Entry>> ReadJournal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream read(text);
  std::string head;
  std::size_t count = 0;
  if (!std::getline(read, head) || head != kJournalHead || !(read >> count) || read.get() != '\n') return std::nullopt;
  // A count of 100000 or more allocates nothing and is refused by the size check at the end.
  std::vector<Entry> entries(count < 100000 ? count : 0);
  for (Entry& entry : entries) {
    for (std::string* field : {&entry.target, &entry.temporary, &entry.kept}) {
      std::size_t size = 0;
      // The limit on a field's length keeps a damaged number from causing a huge allocation.
      if (!(read >> size) || read.get() != ' ' || size > 65536) return std::nullopt;
      field->resize(size);
      if (!read.read(field->data(), static_cast<std::streamsize>(size)) || read.get() != '\n') return std::nullopt;
    }
    int existed = 0;
    // The closing line break is required, so a record cut off just before it is refused too.
    if (!(read >> existed) || read.get() != '\n') return std::nullopt;
    entry.existed = existed != 0;
  }
  if (entries.size() != count) return std::nullopt;
  return entries;
}

// The journal written beside the outputs and flushed with its folder.
std::string WriteJournal(const std::string& path, const std::vector<Entry>& entries) {
  const std::string text = JournalText(entries);
  // Written under another name and renamed when complete, so the journal's own name does not show
  // a half-written record. IsJournal does not accept this name, so a leftover one is removed as a
  // stray file.
  const std::string part = path + ".new";
  std::string why;
  bool exists = false;
  Register(part);
  std::FILE* out = CreateNew(part, why, exists);
  if (out == nullptr) {
    Unregister(part);
    return Reasoned(path, "cannot be written", why);
  }
  why = WriteAt(out, 0, text);
  if (why.empty()) why = FlushToDisk(out);
  // The stream is closed whatever happened before, but the first reason is the one kept.
  if (std::fclose(out) != 0 && why.empty()) why = LastReason();
  if (why.empty()) why = Replace(part, path);
  if (why.empty()) why = FlushFolder(Folder(path));
  Unregister(part);
  if (!why.empty()) {
    // The failure may have come before or after the rename, so both names are removed.
    Remove(part);
    Remove(path);
    return Reasoned(path, "cannot be written", why);
  }
  Register(path);
  return "";
}

bool Exists(const std::string& path) {
  std::error_code error;
  // Does not follow a link, so a link to nothing counts as there; a path that cannot be examined
  // counts as absent.
  return fs::exists(fs::symlink_status(path, error));
}

void FlushFolders(const std::vector<Entry>& entries) {
  // A set, so that several outputs in one folder cost one flush.
  std::set<std::string> folders;
  for (const Entry& entry : entries) folders.insert(Folder(entry.target));
  for (const std::string& folder : folders) FlushFolder(folder);
}

// The older files put back: → the files that could not be, which stay new.
std::vector<std::string> Undo(const std::vector<Entry>& entries) {
  std::vector<std::string> left;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // The rename uses up the temporary name, so its absence shows that the new file was placed.
    // This needs nothing but the names on the disk, so it serves both a failed commit in this
    // process and one read from a journal.
    const bool placed = !Exists(it->temporary);
    if (!it->kept.empty() && Exists(it->kept)) {
      // Where the new file was never placed, the two names are one file and
      // the rename does nothing: the second name is removed all the same.
      if (placed && !Replace(it->kept, it->target).empty()) left.insert(left.begin(), it->target);
    } else if (placed && (it->existed || !Remove(it->target).empty())) {
      // Reached when the older file had no second name, or when a new file could not be removed.
      // Inserting at the front restores the commit's order, since the entries are walked
      // backwards.
      left.insert(left.begin(), it->target);
    }
    if (!it->kept.empty()) Drop(it->kept);
    Drop(it->temporary);
  }
  FlushFolders(entries);
  return left;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Gives "a", "a and b" or "a, b and c".
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return list;
}

// The interrupted commit that `journal` records finished, or undone where a
// file cannot be put in place. → the line that says which.
std::string Recover(const std::string& journal, const std::string& run) {
  const std::optional<std::vector<Entry>> entries = ReadJournal(journal);
  if (!entries) {
    // Torn as it was written: nothing had been put in place yet.
    Remove(journal);
    return "removed " + journal + ", the unfinished record of a mend (process " + run + ") that did not end";
  }
  std::vector<std::string> targets;
  bool finished = true;
  for (const Entry& entry : *entries) {
    targets.push_back(entry.target);
    // A temporary file that is gone was renamed before the stop, so only the remaining ones are
    // moved. One failure does not end the loop; Undo then takes back every file that was placed.
    if (Exists(entry.temporary) && !Replace(entry.temporary, entry.target).empty()) finished = false;
  }
  std::string line;
  if (finished) {
    FlushFolders(*entries);
    line = "finished the mend that process " + run + " was putting in place when it stopped: " + Listed(targets) +
           (targets.size() == 1 ? " is" : " are") + " the mended files";
  } else {
    const std::vector<std::string> left = Undo(*entries);
    line = "undid the mend that process " + run + " was putting in place when it stopped: " + Listed(targets) +
           (targets.size() == 1 ? " is" : " are") + " as before";
    if (!left.empty()) line += ", but for " + Listed(left) + ", which could not be put back";
  }
  // The second names go after the journal. A stop between the two leaves only .old files, which a
  // later TidyAfterEarlierRuns removes as strays.
  Remove(journal);
  FlushFolder(Folder(journal));
  for (const Entry& entry : *entries) {
    if (!entry.kept.empty()) Remove(entry.kept);
  }
  return line;
}

// The process number in NAME.PPPPPPPP-NNNNNNNN.part, the name earlier
// versions gave their temporary files (the number in hexadecimal), or 0.
std::uint32_t EarlierRunOf(const std::string& name) {
  constexpr std::size_t kTail = 1 + 8 + 1 + 8 + 5;  // ".PPPPPPPP-NNNNNNNN.part"
  // The name must be longer than the 23 characters of the tail, so something has to stand before
  // it.
  if (name.size() <= kTail || name.compare(name.size() - 5, 5, ".part") != 0) return 0;
  const std::string tail = name.substr(name.size() - kTail);
  if (tail[0] != '.' || tail[9] != '-') return 0;
  std::uint32_t run = 0;
  for (std::size_t i = 1; i < 18; ++i) {
    if (i == 9) continue;
    const char c = tail[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return 0;
    // Only the first eight digits build the number: 0000002a gives 42. The second eight are
    // checked to be hexadecimal but not used. Capital letters are refused.
    if (i < 9) run = run * 16 + static_cast<std::uint32_t>(digit);
  }
  return run;
}

// The process number in a name of `kTemporaryMark`'s form, or 0.
std::uint32_t RunOf(const std::string& name) {
  if (const std::uint32_t earlier = EarlierRunOf(name)) return earlier;
  // The last mark counts, as the target's own name may contain one.
  const std::size_t at = name.rfind(kTemporaryMark);
  std::size_t from = at == std::string::npos ? std::string::npos : at + std::strlen(kTemporaryMark);
  if (at == std::string::npos && name.rfind("kestrune-mend-", 0) == 0) from = std::strlen("kestrune-mend-");
  if (from == std::string::npos) return 0;
  std::uint64_t run = 0;
  std::size_t digits = 0;
  // Ten digits are enough for the largest 32-bit number, 4294967295, and cannot overflow 64 bits;
  // the range check at the end turns 4294967296 into 0.
  for (std::size_t i = from; i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10; ++i, ++digits) {
    run = run * 10 + static_cast<std::uint64_t>(name[i] - '0');
  }
  const bool ends = [&] {
    for (const char* kind : {".new", ".old", ".journal", ".journal.new"}) {
      const std::size_t size = std::strlen(kind);
      if (name.size() >= size && name.compare(name.size() - size, size, kind) == 0) return true;
    }
    return false;
  }();
  return digits > 0 && ends && run <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(run) : 0;
}

bool IsJournal(const std::string& name) {
  return name.rfind("kestrune-mend-", 0) == 0 && name.size() > 8 &&
         name.compare(name.size() - 8, 8, ".journal") == 0;
}

}  // namespace

// Works in two passes over the folders of the outputs, links resolved: first the journals in the
// common folder, then stray temporary files. The order matters, since the second pass would delete
// staged files that an interrupted commit still needs. The returned lines tell the user what was
// done.
std::vector<std::string> TidyAfterEarlierRuns(const std::vector<std::string>& outputs) {
  std::vector<std::string> lines;
  if (outputs.empty()) return lines;
  std::vector<std::string> targets;
  for (const std::string& path : outputs) targets.push_back(Through(path));
  const std::string common = CommonFolder(targets);
  std::error_code error;
  // Interrupted commits first: their staged files are the mended ones.
  for (fs::directory_iterator it(common, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::uint32_t run = RunOf(name);
    // The files of this process and of processes still running are left alone.
    if (IsJournal(name) && run != 0 && run != ProcessNumber() && !IsRunning(run)) {
      lines.push_back(Recover(it->path().string(), std::to_string(run)));
    }
  }
  std::set<std::string> folders;
  for (const std::string& path : targets) folders.insert(Folder(path));
  // The common folder may hold no output itself, but journals and their leftovers are put there.
  folders.insert(common);
  for (const std::string& folder : folders) {
    // Names are collected first, so that nothing is deleted while the folder is being listed, and
    // sorted to report them in a steady order.
    std::vector<std::string> dead;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      const std::uint32_t run = RunOf(name);
      // A journal is skipped here, because deleting it would lose the record needed to recover its
      // commit.
      if (run != 0 && run != ProcessNumber() && !IsJournal(name) && !IsRunning(run)) dead.push_back(it->path().string());
    }
    std::sort(dead.begin(), dead.end());
    for (const std::string& path : dead) {
      if (Remove(path).empty()) {
        lines.push_back("removed " + path + ", a temporary file of a mend (process " +
                        std::to_string(RunOf(fs::path(path).filename().string())) + ") that did not end");
      }
    }
  }
  return lines;
}

Staging::Staging() = default;

// Clears away what was staged but not put in place; after a finished PutInPlace the list is empty.
Staging::~Staging() { RemoveStaged(); }

void Staging::RemoveStaged() {
  for (const File& file : files_) Drop(file.temporary);
  files_.clear();
}

bool Staging::Open(const std::string& path, File& file, std::FILE*& out) {
  std::string why;
  const std::string target = Through(path);
  for (int attempt = 0; attempt < 64; ++attempt) {
    // The temporary file lies in the target's own folder, so the later rename stays within it.
    // `path` is kept as the caller gave it, for messages.
    file = {path, target, TemporaryName(target, ".new")};
    bool exists = false;
    // Known to the signal handler before it is there.
    Register(file.temporary);
    out = CreateNew(file.temporary, why, exists);
    if (out == nullptr) Unregister(file.temporary);
    if (out != nullptr) {
      // A replaced file keeps who may read and write it.
      why = CopyMode(out, target);
      if (why.empty()) return true;
      std::fclose(out);
      Drop(file.temporary);
      break;
    }
    // Only a name already taken is worth another number; any other failure would come again.
    if (!exists) break;
  }
  fault_ = Reasoned(path, "cannot be written", why);
  return false;
}

// The staged file flushed to the disk and closed, or removed with the reason.
void Staging::Settle(File file, std::FILE* out, std::string why) {
  // Takes over the open stream and closes it in every case. Only a file that was flushed and
  // closed without error joins `files_`, so PutInPlace handles complete files only.
  if (why.empty()) why = FlushToDisk(out);
  if (std::fclose(out) != 0 && why.empty()) why = LastReason();
  if (!why.empty()) {
    Drop(file.temporary);
    fault_ = Reasoned(file.path, "cannot be written", why);
    return;
  }
  files_.push_back(std::move(file));
}

void Staging::Stage(const std::string& path, const std::string& bytes) {
  // Recorded even after an earlier fault, so that NoneWritten can name every output. After the
  // first fault, nothing more is staged.
  paths_.push_back(path);
  File file;
  std::FILE* out = nullptr;
  if (!fault_.empty() || !Open(path, file, out)) return;
  std::string why = WriteAt(out, 0, bytes);
  if (why.empty()) why = FinishAt(out, bytes.size());
  Settle(std::move(file), out, why);
}

void Staging::StagePieces(const std::string& path, const std::string& source,
                          const std::vector<archive::Segment>& pieces) {
  paths_.push_back(path);
  if (!fault_.empty()) return;
  const Source in(std::fopen(source.c_str(), "rb"), std::fclose);
  if (!in) {
    fault_ = Reasoned(path, "cannot read " + source, LastReason());
    return;
  }
  // The whole source is there before anything is copied.
  std::uint64_t have = 0, needed = 0;
  for (const archive::Segment& piece : pieces) {
    // The furthest end among the pieces taken from the source: offset 4 with size 6000 needs 6004
    // bytes, so a source of 5000 is refused before a temporary file is made.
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
  // Where the next piece goes in the output: after a first piece "head" it is 4. At the end it is
  // the size that FinishAt expects.
  std::uint64_t at = 0;
  for (const archive::Segment& piece : pieces) {
    why = piece.original ? CopyRange(in.get(), piece.offset, out, at, piece.size) : WriteAt(out, at, piece.bytes);
    if (!why.empty()) break;
    at += piece.Size();
  }
  if (why.empty()) why = FinishAt(out, at);
  Settle(std::move(file), out, why);
}

void Staging::Refuse(const std::string& line) {
  // The first fault is kept, and PutInPlace then drops everything staged and returns that line.
  if (fault_.empty()) fault_ = line;
}

void Staging::Watch(const std::string& path, const Identity& seen) { watched_.emplace_back(path, seen); }

// The line for the first watched file that is no longer as it was, or "".
std::string Staging::Changed() const {
  for (const auto& [path, seen] : watched_) {
    Identity now;
    // A file whose identity can no longer be read, such as a deleted one, counts as changed.
    if (!IdentityOf(path, now).empty() || now != seen) {
      return path + ": the file changed while it was being mended; nothing was written: run the mend again";
    }
  }
  return "";
}

std::string Staging::NoneWritten() const {
  // With a single output, the fault's own line already says enough.
  if (paths_.size() < 2) return "";
  if (paths_.size() == 2) return "; neither " + paths_[0] + " nor " + paths_[1] + " was written";
  return "; none of " + Listed(paths_) + " was written";
}

// Returns "" once every file is placed, or when nothing was staged. Earlier runs are tidied before
// the watched files are checked, because finishing an old commit may itself replace one of them.
std::string Staging::PutInPlace() {
  tidied_ = TidyAfterEarlierRuns(paths_);
  if (const std::string changed = Changed(); !changed.empty()) {
    RemoveStaged();
    return changed + NoneWritten();
  }
  if (!fault_.empty()) {
    RemoveStaged();
    return fault_ + NoneWritten();
  }
  if (files_.empty()) return "";

  // From the journal on, a signal waits for the commit's end.
  committing = true;
  std::vector<Entry> entries;
  std::string line;
  for (const File& file : files_) {
    Entry entry{file.target, file.temporary, "", Exists(file.target)};
    // The older file stays reachable until every file is in place, so that
    // the commit can be taken back.
    if (entry.existed) {
      for (int attempt = 0; attempt < 64; ++attempt) {
        entry.kept = TemporaryName(file.target, ".old");
        if (Exists(entry.kept)) continue;
        Register(entry.kept);
        // A hard link keeps the older bytes reachable without a copy, even after the target's name
        // passes to the new file. If no link can be made, the commit goes on with `kept` empty.
        if (!Link(file.target, entry.kept).empty()) {
          Unregister(entry.kept);
          entry.kept.clear();
        }
        break;
      }
    }
    entries.push_back(std::move(entry));
  }
  std::vector<std::string> targets;
  for (const File& file : files_) targets.push_back(file.target);
  const std::string journal = JournalOf(CommonFolder(targets), Run());
  // The staged files' names on the disk before the journal that lists them.
  FlushFolders(entries);
  std::string why = WriteJournal(journal, entries);
  // The index of the first entry that failed; the entry count means none did. There is at least
  // one entry here, so 0 after a journal failure skips the renames and leads to Undo.
  std::size_t failed = entries.size();
  if (!why.empty()) {
    line = why;
    failed = 0;
  }
  for (std::size_t i = 0; failed == entries.size() && i < entries.size(); ++i) {
    why = Replace(entries[i].temporary, entries[i].target);
    if (!why.empty()) {
      // `entries` was filled from `files_` in order, so the same index gives the path as the
      // caller wrote it.
      line = Reasoned(files_[i].path, "cannot be put in place", why);
      failed = i;
    } else {
      Unregister(entries[i].temporary);
    }
  }
  std::vector<std::string> left;
  if (failed == entries.size()) {
    FlushFolders(entries);
  } else {
    left = Undo(entries);
  }
  // Once the journal is gone, a later run has nothing to finish or undo, so the second names can
  // follow.
  Drop(journal);
  FlushFolder(Folder(journal));
  for (const Entry& entry : entries) {
    if (!entry.kept.empty()) Drop(entry.kept);
  }
  files_.clear();
  committing = false;
  // `committing` is already false, so this call no longer waits: it removes what is still
  // registered and raises the signal again.
  if (heldSignal != 0) OnSignal(heldSignal);
  if (failed == entries.size()) return "";
  if (left.empty()) return line + NoneWritten();
  return line + "; " + Listed(left) + (left.size() == 1 ? " was" : " were") + " written all the same";
}

std::string WriteWholeFile(const std::string& path, const std::string& bytes) {
  Staging staging;
  staging.Stage(path, bytes);
  return staging.PutInPlace();
}

std::string WritePieces(const std::string& path, const std::string& source,
                        const std::vector<archive::Segment>& pieces) {
  Staging staging;
  staging.StagePieces(path, source, pieces);
  return staging.PutInPlace();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // Two existing paths are compared as files, so different names or links to one file match.
  // Otherwise only the resolved names can be compared.
  if (fs::exists(b, error) && fs::exists(a, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

std::string MakeFolders(const std::string& folder) {
  std::error_code error;
  std::vector<fs::path> missing;
  for (fs::path at = fs::path(folder).lexically_normal(); !at.empty() && !fs::exists(fs::symlink_status(at, error));
       at = at.parent_path()) {
    missing.push_back(at);
    // A root is its own parent, so the walk upwards would not end without this.
    if (at == at.parent_path()) break;
  }
  // Outermost first: for a/b with neither there, the list holds a/b then a, and a is made before
  // a/b.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    bool exists = false;
    const std::string why = MakeFolder(it->string(), exists);
    // A folder that something else made since the check is accepted.
    if (!why.empty() && !exists) return Reasoned(it->string(), "cannot be made", why);
  }
  return "";
}

}  // namespace disk
