// Mends that are killed, interrupted, or whose source changes under them: a
// car's mend, a pack's mend and a folder's mend, run in a child process that
// kills itself at every step that creates, writes, renames, removes or
// flushes (a write after half its bytes). After each kill the files are each
// the old or the new, whole; the next run's tidy leaves all old or all new,
// and no temporary; the same mend then gives the new files; the input never
// changes. SIGINT and SIGTERM at random moments leave no temporary; a source
// changed in any way at the start or the end of the copy refuses the mend.
#include <gtest/gtest.h>

#if defined(__linux__)

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/writer.hpp"
#include "cli/program.hpp"
#include "cli/tests/run_folder.hpp"
#include "disk/system.hpp"
#include "disk/write.hpp"
#include "pack/tests/small_pack.hpp"

namespace cli {
namespace {

namespace fs = std::filesystem;
namespace w = archive::writer;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Ran {
  int status;
  std::string out, err;
};

Ran Mend(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  Options defaults;
  defaults.svg = (RunFolder("crash_test") / "unused.svg").string();
  const int status = RunPreview(arguments, defaults, out, err);
  return {status, out.str(), err.str()};
}

// Every file under `folder` by its path there, with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files[fs::relative(it->path(), folder).generic_string()] = Read(it->path());
  }
  return files;
}

std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& [name, bytes] : Files(folder)) {
    if (name.find("kestrune-mend-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// The mend run in a child process with `environment` set; → its wait status.
int InChild(const std::vector<std::string>& arguments, const char* name, const std::string& value,
            std::function<void(pid_t)> meanwhile = nullptr) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (name != nullptr) setenv(name, value.c_str(), 1);
    std::ostringstream out, err;
    Options defaults;
    const int status = RunPreview(arguments, defaults, out, err);
    _exit(status);
  }
  if (meanwhile) meanwhile(child);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

struct Scenario {
  const char* what;
  fs::path input;                    // the folder of the input files
  fs::path output;                   // the folder the mend writes into
  std::vector<std::string> arguments;
};

fs::path Fresh(const std::string& name) {
  const fs::path at = RunFolder("crash_test") / name;
  fs::remove_all(at);
  fs::create_directories(at);
  return at;
}

// The three mends, each with older outputs in place, so that old and new differ.
std::vector<Scenario> Scenarios() {
  std::vector<Scenario> scenarios;
  {
    const fs::path in = Fresh("car-in"), out = Fresh("car-out");
    Write(in / "copcarla.dff", pack::testing::CarModel({"Siren_L", "siren_c", "siren_r"}));
    Write(in / "copcarla.txd", modelfile::writer::WriteDictionary({"body", "vehiclespclights"}));
    scenarios.push_back({"a car's mend", in, out,
                         {"--model", (in / "copcarla.dff").string(), "--mend", out.string()}});
  }
  {
    const fs::path in = Fresh("pack-in"), out = Fresh("pack-out");
    Write(in / "gta3.img", w::WriteArchive(pack::testing::MendPack()));
    Write(in / "vehicles.ide", pack::testing::kMendPackList);
    scenarios.push_back({"a pack's mend", in, out,
                         {"--archive", (in / "gta3.img").string(), "--ide", (in / "vehicles.ide").string(), "--mend",
                          (out / "gta3.img").string()}});
  }
  {
    const fs::path in = Fresh("folder-in"), out = Fresh("folder-out");
    Write(in / "models/gta3.img", w::WriteArchive(pack::testing::MendPack()));
    Write(in / "data/vehicles.ide", pack::testing::kModFolderList);
    for (const w::File& file : pack::testing::ModFolderLoose()) Write(in / "mods" / file.name, file.bytes);
    scenarios.push_back({"a folder's mend", in, out, {"--archive", in.string(), "--mend", out.string()}});
  }
  return scenarios;
}

// The scenario's new files (a clean mend's) and old ones (other bytes at the same paths).
struct Outputs {
  std::map<std::string, std::string> fresh, old;
};

Outputs Expected(const Scenario& s) {
  fs::remove_all(s.output);
  fs::create_directories(s.output);
  const Ran ran = Mend(s.arguments);
  EXPECT_EQ(ran.status, 0) << s.what << ran.err;
  Outputs outputs;
  outputs.fresh = Files(s.output);
  EXPECT_GE(outputs.fresh.size(), s.arguments[0] == "--model" ? 2u : 1u) << s.what;
  for (const auto& [name, bytes] : outputs.fresh) outputs.old[name] = "older " + name;
  return outputs;
}

void PutOld(const Scenario& s, const Outputs& outputs) {
  fs::remove_all(s.output);
  fs::create_directories(s.output);
  for (const auto& [name, bytes] : outputs.old) Write(s.output / name, bytes);
}

TEST(Crash, AKillAtEveryStepLeavesTheOldFilesOrTheNew) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.what);
    const Outputs outputs = Expected(s);
    const std::map<std::string, std::string> input = Files(s.input);
    // The steps of one whole run, by name.
    PutOld(s, outputs);
    static std::vector<std::string> steps;
    steps.clear();
    disk::StepHook = [](const char* step) { steps.push_back(step); };
    ASSERT_EQ(Mend(s.arguments).status, 0);
    disk::StepHook = nullptr;
    const std::set<std::string> kinds(steps.begin(), steps.end());
    for (const char* kind : {"create", "write", "flush", "rename", "link", "remove", "flush folder"}) {
      EXPECT_EQ(kinds.count(kind), 1u) << "no step " << kind;
    }
    std::size_t finished = 0, undone = 0;
    for (std::size_t n = 1; n <= steps.size(); ++n) {
      SCOPED_TRACE("killed at step " + std::to_string(n) + ", " + steps[n - 1]);
      PutOld(s, outputs);
      const int status = InChild(s.arguments, "KESTRUNE_TEST_KILL_AT", std::to_string(n));
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      EXPECT_EQ(Files(s.input), input);
      // Each file whole, old or new.
      for (const auto& [name, bytes] : outputs.old) {
        const std::string now = Read(s.output / name);
        EXPECT_TRUE(now == bytes || now == outputs.fresh.at(name)) << name << " is neither old nor new";
      }
      // The next run's tidy first: all old or all new, and nothing else.
      std::vector<std::string> paths;
      for (const auto& [name, bytes] : outputs.old) paths.push_back((s.output / name).string());
      for (const std::string& line : disk::TidyAfterEarlierRuns(paths)) {
        finished += line.rfind("finished", 0) == 0;
        undone += line.rfind("undid", 0) == 0;
      }
      const std::map<std::string, std::string> tidied = Files(s.output);
      EXPECT_TRUE(tidied == outputs.old || tidied == outputs.fresh) << "a mix of old and new files";
      // Then the same mend again.
      PutOld(s, outputs);
      for (const auto& [name, bytes] : tidied) Write(s.output / name, bytes);
      const Ran again = Mend(s.arguments);
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(Files(s.output), outputs.fresh);
      EXPECT_EQ(Files(s.input), input);
    }
    EXPECT_GT(finished, 0u) << "a kill after the journal stood is finished by the next run";
  }
}

// The next run says what it did with a dead run's leftovers.
TEST(Crash, TheNextRunSaysWhatItFinishedAndRemoved) {
  const Scenario s = Scenarios()[0];
  const Outputs outputs = Expected(s);
  static std::vector<std::string> steps;
  steps.clear();
  PutOld(s, outputs);
  disk::StepHook = [](const char* step) { steps.push_back(step); };
  ASSERT_EQ(Mend(s.arguments).status, 0);
  disk::StepHook = nullptr;
  const auto Nth = [&](const char* kind, std::size_t n) {
    for (std::size_t i = 0, seen = 0; i < steps.size(); ++i) {
      if (steps[i] == kind && ++seen == n) return i + 1;
    }
    return std::size_t{0};
  };
  // Killed at the second file's rename (the journal's is the first): the
  // model new, the dictionary old, until the next run finishes the commit.
  PutOld(s, outputs);
  int status = InChild(s.arguments, "KESTRUNE_TEST_KILL_AT", std::to_string(Nth("rename", 3)));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(Temporaries(s.output).empty());
  Ran again = Mend(s.arguments);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find(std::string(cli::kProgramName) + ": finished the mend that process "), std::string::npos)
      << again.err;
  EXPECT_TRUE(Temporaries(s.output).empty());
  EXPECT_EQ(Files(s.output), outputs.fresh);
  // Killed before the journal: the staged files are removed, and named.
  PutOld(s, outputs);
  status = InChild(s.arguments, "KESTRUNE_TEST_KILL_AT", std::to_string(Nth("link", 1)));
  ASSERT_TRUE(WIFSIGNALED(status));
  again = Mend(s.arguments);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find(std::string(cli::kProgramName) + ": removed " + (s.output / "copcarla.dff").string() +
                           ".kestrune-mend-"),
            std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find(".new, a temporary file of a mend (process "), std::string::npos) << again.err;
  EXPECT_TRUE(Temporaries(s.output).empty());
  EXPECT_EQ(Files(s.output), outputs.fresh);
}

// SIGINT and SIGTERM at random moments of a pack's mend with a large entry
// to copy: no temporary is left, and the output is old or new.
TEST(Crash, SigintAndSigtermLeaveNoTemporary) {
  const fs::path in = Fresh("signal-in"), out = Fresh("signal-out");
  std::vector<w::File> files = pack::testing::MendPack();
  files.push_back({"filler.dat", std::string(24 << 20, 'f')});
  Write(in / "gta3.img", w::WriteArchive(files));
  Write(in / "vehicles.ide", pack::testing::kMendPackList);
  const std::vector<std::string> arguments = {"--archive", (in / "gta3.img").string(), "--ide",
                                              (in / "vehicles.ide").string(), "--mend", (out / "new.img").string()};
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Mend(arguments).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::string fresh = Read(out / "new.img");
  std::mt19937 random(7);
  std::size_t interrupted = 0;
  for (int i = 0; i < 40; ++i) {
    const int signal = i % 2 ? SIGINT : SIGTERM;
    Write(out / "new.img", "older");
    const auto delay = std::chrono::microseconds(random() % (took.count() + 1));
    const int status = InChild(arguments, nullptr, "", [&](pid_t child) {
      std::this_thread::sleep_for(delay);
      kill(child, signal);
    });
    interrupted += WIFSIGNALED(status) ? 1 : 0;
    EXPECT_TRUE(Temporaries(out).empty()) << "signal " << signal << " after " << delay.count() << " us";
    const std::string now = Read(out / "new.img");
    EXPECT_TRUE(now == "older" || now == fresh);
  }
  EXPECT_GT(interrupted, 0u);
}

// A source changed at the start or at the end of the copy: the mend is
// refused, nothing is written, no temporary is left.
TEST(Crash, ASourceChangedDuringTheCopyIsRefused) {
  const fs::path in = Fresh("change-in"), out = Fresh("change-out");
  std::vector<w::File> files = pack::testing::MendPack();
  files.push_back({"filler.dat", std::string(1 << 20, 'f')});
  const std::string archive = w::WriteArchive(files);
  Write(in / "vehicles.ide", pack::testing::kMendPackList);
  static fs::path source;
  source = in / "gta3.img";
  static std::function<void()> change;
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"4 KiB overwritten, the same size",
       [] {
         std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(fs::file_size(source) - 8192));
         file << std::string(4096, 'X');
       }},
      {"zero-filled", [] { Write(source, std::string(fs::file_size(source), '\0')); }},
      {"replaced by a rename",
       [] {
         Write(source.string() + ".other", Read(source));
         fs::rename(source.string() + ".other", source);
       }},
      {"1 MiB appended", [] { std::ofstream(source, std::ios::binary | std::ios::app) << std::string(1 << 20, 'a'); }},
      {"a directory entry renamed in place",
       [] {
         std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(8 + 8);
         file << 'Z';
       }},
      {"truncated", [] { fs::resize_file(source, fs::file_size(source) - 4096); }},
  };
  for (const char* moment : {"copy", "finish"}) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.what) + " at " + moment);
      Write(source, archive);
      fs::remove_all(out);
      fs::create_directories(out);
      change = c.change;
      static const char* when;
      static bool done;
      when = moment;
      done = false;
      disk::StepHook = [](const char* step) {
        if (!done && std::string(step) == when) {
          done = true;
          change();
        }
      };
      const Ran ran = Mend({"--archive", source.string(), "--ide", (in / "vehicles.ide").string(), "--mend",
                           (out / "new.img").string()});
      disk::StepHook = nullptr;
      EXPECT_TRUE(done);
      EXPECT_EQ(ran.status, 1);
      EXPECT_EQ(ran.err, std::string(cli::kProgramName) + ": " + source.string() +
                             ": the file changed while it was being mended; nothing was written: run the mend again\n");
      EXPECT_TRUE(Files(out).empty());
    }
  }
}

// A full disk (a file size limit stands in for it) at each file of a folder
// mend: nothing is written, the older files stay, and the line names every
// file not written.
TEST(Crash, AFullDiskAtAnyFileOfAFolderMendWritesNone) {
  const Scenario s = Scenarios()[2];
  const Outputs outputs = Expected(s);
  ASSERT_GE(outputs.fresh.size(), 2u);
  std::string names;
  {
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : outputs.fresh) paths.push_back((s.output / name).string());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
    }
  }
  std::set<std::size_t> sizes;
  for (const auto& [name, bytes] : outputs.fresh) sizes.insert(bytes.size());
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("at most " + std::to_string(size - 1) + " bytes a file");
    PutOld(s, outputs);
    Ran ran;
    {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit now = old;
      now.rlim_cur = size - 1;
      setrlimit(RLIMIT_FSIZE, &now);
      ran = Mend(s.arguments);
      setrlimit(RLIMIT_FSIZE, &old);
    }
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find(": cannot be written (File too large)"), std::string::npos) << ran.err;
    std::string neither = names;
    neither.replace(neither.find(" and "), 5, " nor ");
    const std::string none =
        outputs.fresh.size() == 2 ? "; neither " + neither + " was written\n" : "; none of " + names + " was written\n";
    EXPECT_NE(ran.err.find(none), std::string::npos) << ran.err;
    EXPECT_EQ(Files(s.output), outputs.old);
  }
}

}  // namespace
}  // namespace cli

#endif
