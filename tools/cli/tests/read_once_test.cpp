// A car is read once and judged once by each run of the command line: the
// readers and the judge count what they do, and each run's counts are
// compared with what it needs (the car, then the mended car).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program.hpp"
#include "cli/tests/run_folder.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"
#include "verdict/verdict.hpp"

namespace cli {
namespace {

namespace fs = std::filesystem;
namespace w = modelfile::testing;

fs::path Folder() { return RunFolder("read_once_test"); }

std::string Write(const std::string& name, const std::string& bytes) {
  const fs::path path = Folder() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// A car with a left and a centre node, the left one named `left` (in
// another letter case, a mend renames it).
std::string Car(const char* left) {
  modelfile::Model desc;
  desc.frames.push_back({"chassis", -1, {0, 0, 0}});
  desc.geometries.push_back({{{"body", ""}}, {}});
  desc.atomics.push_back({0, 0});
  for (const char* frame : {left, "siren_c"}) {
    desc.frames.push_back({frame, 0, {0, 0, 1}});
    desc.geometries.push_back({{{"vehiclespclights", ""}}, {}});
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size() - 1),
                            static_cast<std::uint32_t>(desc.geometries.size() - 1)});
  }
  return w::WriteModel(desc);
}

struct Counted {
  int status;
  std::string out, err;
  std::size_t models, dictionaries, judgements;
};

Counted Counting(const std::vector<std::string>& arguments) {
  Options defaults;
  defaults.plugin = "Kestrune.asi";
  defaults.svg = (Folder() / "preview.svg").string();
  std::ostringstream out, err;
  const std::size_t models = modelfile::Reads().models, dictionaries = modelfile::Reads().dictionaries;
  const std::size_t judgements = verdict::Judgements();
  const int status = RunPreview(arguments, defaults, out, err);
  return {status,
          out.str(),
          err.str(),
          modelfile::Reads().models - models,
          modelfile::Reads().dictionaries - dictionaries,
          verdict::Judgements() - judgements};
}

TEST(ReadOnce, EachRunReadsAndJudgesTheCarOnceAndTheMendedCarOnce) {
  // Names of their own: the program's other tests share the run's folder.
  const std::string model = Write("once_case.dff", Car("Siren_L"));
  Write("once_case.txd", w::Serialize(w::PcDictionaryChunk({"vehiclespclights"})));
  const std::string lit = Write("once_lit.dff", Car("siren_l"));
  Write("once_lit.txd", w::Serialize(w::PcDictionaryChunk({"vehiclespclights", "vehiclespclights_on"})));
  const std::string bare =
      Write("once_bare.dff", w::WriteModel(modelfile::Model{{{"chassis", -1, {0, 0, 0}}}, {}, {}}));
  Write("once_bare.txd", w::Serialize(w::PcDictionaryChunk({"body"})));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::size_t reads, judgements;  // of each kind of file
    int status;
  } cases[] = {
      // The car, then its mended files (the model renamed, the lit texture made).
      {"a mend", {"--model", model, "--mend", (Folder() / "once_mended").string()}, 2, 2, 0},
      // Nothing to mend: the copies' verdict is the car's own.
      {"nothing to mend", {"--model", bare, "--mend", (Folder() / "once_copies").string()}, 1, 1, 0},
      // A check whose car lights stops where the drive starts; one that never lights writes its page.
      {"a check", {"--model", lit}, 1, 1, kDriveDue},
      {"a dark check", {"--model", bare}, 1, 1, 0},
  };
  for (const auto& c : cases) {
    const Counted run = Counting(c.arguments);
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.models, c.reads) << c.what << "\n" << run.out;
    EXPECT_EQ(run.dictionaries, c.reads) << c.what;
    EXPECT_EQ(run.judgements, c.judgements) << c.what;
  }
}

}  // namespace
}  // namespace cli
