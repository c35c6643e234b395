// The command line without a drive of the plugin, as the build for the
// machine's own processor runs it: every model, a text description or a
// model file, through the one check; the check's lines printed, and where the
// model would light, the stop that leaves the drive to the 32-bit program.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program.hpp"
#include "cli/tests/run_folder.hpp"
#include "modelfile/chunks.hpp"
#include "modelfile/testing/writer.hpp"
#include "drive/text_model.hpp"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Runs the preview's command line inside the test process on small files written to one folder,
// then compares the exit status and the text of both streams. No drive runner is passed, so a car
// that would light stops after the check's lines, while a dark one goes on to get its page. Inputs
// are either text descriptions or model bytes built by the writers, and both go through the same
// call. Folder() has to name the same place each time within a test, because files written through
// one helper are looked up again by path.
fs::path Folder() { return RunFolder("check_program_test"); }

// The stream is a temporary, so it is closed before the path is returned and a run can read the
// whole file at once. Binary mode keeps model bytes and line ends as given.
std::string Write(const std::string& name, const std::string& bytes) {
  const fs::path path = Folder() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// The streams are kept apart because a run that ends with 1 for damage must still leave err empty.
struct Ran {
  int status;
  std::string out;
  std::string err;
};

// Leaves the last parameter of RunPreview at its null default, which is what makes RunModel return
// kDriveDue for a car that lights.
Ran Check(const std::vector<std::string>& arguments) {
  Options defaults;
  defaults.plugin = "Kestrune.asi";
  // Only the folder of this path matters here: the page goes beside it under the model's stem, so
  // dark.txt gives dark.html. The SVG itself is written only after a drive.
  defaults.svg = (Folder() / "preview.svg").string();
  std::ostringstream out, err;
  const int status = RunPreview(arguments, defaults, out, err);
  return {status, out.str(), err.str()};
}

// The lit and the dark car of the first test both get these, so their nodes alone decide which one
// lights.
constexpr const char* kTextures = "texture vehiclespclights\ntexture vehiclespclights_on\n";

TEST(CheckProgram, PrintsTheCheckAndLeavesTheDriveOfACarThatLights) {
  const std::string lit = Write("lit.txt", std::string("node siren_l\nnode siren_r 0.5 0 1.2\n") + kTextures);
  const std::string dark = Write("dark.txt", "node siren_c\nnode strobelight_r\n" + std::string(kTextures));
  // Only the strobe pattern is wrong, so one line is expected. It carries the file's path because
  // the pattern came from the settings and not from an option.
  const std::string ini = Write("lights.ini", "[Model 596]\nSirenPattern = l200 r200\nStrobePattern = l50 x50\n");
  // The section is for 597 while the run asks for 596, which brings out the line about a model
  // without a pattern.
  const std::string reload = Write("reload.ini", "[Model 597]\nSirenPattern = l100\n");
  const std::string verdict =
      "light nodes found: siren_c, strobelight_r\nverdict: neither cycle can start: the sirens start at \"siren_l\"";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the standard output starts with this; for kDriveDue it is all of it
    std::vector<std::string> absent = {};
  };
  // The empty argument list runs the built-in sample. A described car that lights prints no
  // verdict, hence the empty outputs; a dark one prints its reload lines and verdict, but neither
  // the drive's heading nor a line of file names. With --drive-only those check lines go too, and
  // "no drive" comes first.
  const Case cases[] = {
      {{"--model", lit}, kDriveDue, "", {}},
      {{}, kDriveDue, "", {}},
      {{"--model", lit, "--ini", ini, "--model-id", "596"},
       kDriveDue,
       ini + ": [Model 596] StrobePattern ignored: unknown letter 'x' in phase 2 \"x50\" (l, r or -)\n"},
      {{"--model", dark, "--model-id", "596", "--reload-ini", reload},
       0,
       reload + ": no pattern for model 596, so the default cycles run\n" + verdict,
       {"Kestrune preview:", "Model "}},
      {{"--model", dark, "--drive-only"}, 0, "no drive: nothing on this car would light\n", {"verdict"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Ran ran = Check(c.arguments);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_EQ(ran.err, "");
    // Nothing follows the check's lines when the drive is due, so the whole output is compared. A
    // dark car's output goes on with the "no drive" line and the page's path, so only its start
    // is.
    if (c.status == kDriveDue) {
      EXPECT_EQ(ran.out, c.out);
    } else {
      // With position 0, rfind can match only at the very start, so 0 means "starts with".
      EXPECT_EQ(ran.out.rfind(c.out, 0), 0u) << ran.out;
    }
    for (const std::string& text : c.absent) EXPECT_EQ(ran.out.find(text), std::string::npos) << ran.out;
  }
  EXPECT_FALSE(fs::exists(Folder() / "lit.html")) << "the drive writes the page of a car that lights";
  EXPECT_TRUE(fs::exists(Folder() / "dark.html")) << "a car that never lights has its page of where its nodes are";
}

// The one check: a description and the model file and dictionary it stands
// for get one verdict, the file's headed by the files' names.
TEST(CheckProgram, ADescriptionAndItsFilesGetOneVerdict) {
  // None of these declares vehiclespclights_on, and none may light: a description that lights
  // prints no verdict and would end with kDriveDue instead of 0.
  const char* const texts[] = {"node siren_l\nnode siren_c\nnode siren_r\ntexture vehiclespclights\n",
                               "node siren_c\nnode strobelight_r\n", "node strobelight_l\nnode strobelight_r\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string described = Write("described.txt", text);
    const drive::DescribedFiles files = drive::WriteDescribedFiles(drive::ParseModelDescription(text, "described.txt"));
    // The two names share a stem because no --txd is given and the dictionary is looked for beside
    // the model.
    const std::string model = Write("written.dff", files.model);
    const std::string dictionary = Write("written.txd", files.dictionary);
    const Ran fromText = Check({"--model", described});
    const Ran fromFiles = Check({"--model", model});
    ASSERT_EQ(fromText.status, 0) << fromText.err;
    ASSERT_EQ(fromFiles.status, 0) << fromFiles.err;
    const std::string heading = "Model " + model + ", texture dictionary " + dictionary + "\n";
    ASSERT_EQ(fromFiles.out.rfind(heading, 0), 0u) << fromFiles.out;
    // Everything a description prints before "no drive:" is its verdict, line end included. The
    // same number of characters must follow the heading in the file's output.
    const std::string verdict = fromText.out.substr(0, fromText.out.find("no drive:"));
    EXPECT_EQ(fromFiles.out.substr(heading.size(), verdict.size()), verdict);
  }
}

TEST(CheckProgram, NamesEachFileThatIsNotRead) {
  const std::string missing = (Folder() / "missing.txt").string();
  const std::string folder = (Folder() / "a-folder.txt").string();
  fs::create_directories(folder);
  // No lonely.txd is written, so this model brings two faults, its own first, and then the hint
  // about --txd.
  const std::string lonely = Write("lonely.dff", "");
  const std::string huge = Write("huge.dff", "");
  // 3 << 30 bytes is 3 * 1024 = 3072 MB, the figure in the expected line. The 64-bit type is
  // needed because the value does not fit a 32-bit int.
  fs::resize_file(huge, std::uint64_t{3} << 30);
  Write("huge.txd", "");
  // This model has to read well, since the settings file is opened only after a description has
  // been read.
  const std::string text = Write("car.txt", std::string("node siren_l\n") + kTextures);
  const std::string noIni = (Folder() / "none.ini").string();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--model", missing}, missing + ": no such file\n"},
      {{"--model", folder}, folder + ": not a file\n"},
      {{"--model", text, "--ini", noIni, "--model-id", "596"},
       std::string(cli::kProgramName) + ": " + noIni + ": no such file\n"},
      {{"--model", lonely}, lonely + ": offset 0x0: " /* the empty model reads as damaged */},
      {{"--model", huge},
       huge + ": 3072 MB, more than a model file or texture dictionary can be (64 MB at most); not read\n"},
  };
  for (const auto& [arguments, err] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Ran ran = Check(arguments);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.rfind(err, 0), 0u) << ran.err;
  }
  const Ran noDictionary = Check({"--model", lonely});
  // Searched for anywhere, because the model's own fault is printed before the dictionary's.
  EXPECT_NE(noDictionary.err.find((Folder() / "lonely.txd").string() +
                                  ": no such file\n" + std::string(kProgramName) +
                                  ": the texture dictionary is looked for beside the model; give it with --txd FILE\n"),
            std::string::npos)
      << noDictionary.err;
  fs::remove(huge);
}

// A car that never lights (no light textures), so that a clean check ends
// with 0: a chassis with a mesh drawn by its bin mesh, and a wheel.
modelfile::Model DarkCar() {
  modelfile::Model model;
  // The damage cases pick frames, geometries and atomics by index, and the expected lines name
  // those indexes, so the order here must stay.
  model.frames = {{"chassis", -1}, {"wheel", 0}};
  modelfile::Geometry body;
  body.materials = {{"body", ""}};
  body.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  body.triangles = {{0, 1, 2}};
  // The bin mesh case looks for this chunk in the Extension of geometry 0.
  body.hasBinMesh = true;
  body.drawn = {{{0, 1, 2}, 0}};
  model.geometries = {body, {{{"tyre", ""}}}};
  model.atomics = {{0, 0}, {1, 1}};
  return model;
}

// Each kind of damage the reader reads past gives its line in the verdict,
// with the offset of what is damaged, and the check ends with 1; the same car
// undamaged ends with 0.
TEST(CheckProgram, NamesTheDamageItReadsPastAndEndsWith1) {
  namespace w = modelfile::testing;
  using namespace modelfile::chunk;
  constexpr std::uint32_t kPlugin = 0x0253F2F8;  // another plugin's chunk
  // Bytes without a chunk header of their own, to stand where the reader expects a next chunk.
  const auto stray = [](std::string bytes) {
    w::Chunk c;
    c.headerless = true;
    c.data = std::move(bytes);
    return c;
  };
  struct Case {
    const char* what;
    std::function<void(w::Chunk& clump)> damage;  // marks what the line names
    std::string line;  // after "offset 0x…: "
    bool dictionary = false;
  };
  const Case cases[] = {
      {"an atomic's Extension past the atomic",
       [](w::Chunk& clump) {
         w::Chunk& extension = clump.Child(kAtomic, 0).Child(kExtension);
         // The Extension holds nothing and ends its atomic, so a stated size of 12 runs 12 bytes
         // past.
         extension.size = 12;
         extension.marked = true;
       },
       "Extension of atomic 0 runs 12 bytes past its parent; read as far as it goes"},
      {"a plugin's chunk past a geometry's Extension",
       [](w::Chunk& clump) {
         w::Chunk plugin = w::Leaf(kPlugin, std::string(8, 'p'));
         // 8 bytes are there and 20 are stated: 12 too many.
         plugin.size = 20;
         plugin.marked = true;
         clump.Child(kGeometryList).Child(kGeometry, 1).Child(kExtension).children.push_back(plugin);
       },
       "chunk 0x253F2F8 in the Extension of geometry 1 runs 12 bytes past its parent; read as far as it goes"},
      {"a bin mesh past its Extension",
       [](w::Chunk& clump) {
         w::Chunk& binMesh = clump.Child(kGeometryList).Child(kGeometry, 0).Child(kExtension).Child(kBinMesh);
         binMesh.size = static_cast<std::uint32_t>(binMesh.data.size() + 4);
         binMesh.marked = true;
       },
       "Bin Mesh in the Extension of geometry 0 runs 4 bytes past its parent; not read"},
      {"a plugin's chunk past a material's Extension",
       [](w::Chunk& clump) {
         w::Chunk plugin = w::Leaf(kPlugin, std::string(4, 'p'));
         // 5 stated against 4 present, which also covers the singular "1 byte" in the message.
         plugin.size = 5;
         plugin.marked = true;
         w::Chunk& material = clump.Child(kGeometryList).Child(kGeometry, 1).Child(kMaterialList).Child(kMaterial);
         material.Child(kExtension).children.push_back(plugin);
       },
       "chunk 0x253F2F8 in the Extension of material 0 of geometry 1 runs 1 byte past its parent; read as far as it "
       "goes"},
      {"a plugin's chunk past a frame's Extension, after its name",
       [](w::Chunk& clump) {
         w::Chunk plugin = w::Leaf(kPlugin);
         plugin.size = 16;
         plugin.marked = true;
         clump.Child(kFrameList).Child(kExtension, 1).children.push_back(plugin);
       },
       "chunk 0x253F2F8 in the Extension of frame 1 runs 16 bytes past its parent; read as far as it goes"},
      {"an atomic's Extension past the atomic, and a chunk in it past that",
       [](w::Chunk& clump) {
         w::Chunk& extension = clump.Child(kAtomic, 1).Child(kExtension);
         // With its 12-byte header this chunk fills 16 bytes of the Extension. Its header comes
         // right after the Extension's own, so its offset is the marked one plus 12.
         w::Chunk plugin = w::Leaf(kPlugin, std::string(4, 'p'));
         plugin.size = 30;
         extension.children.push_back(plugin);
         extension.size = 20;  // 4 bytes past the atomic; the chunk in it 26 past the cut Extension
         extension.marked = true;
       },
       "Extension of atomic 1 runs 4 bytes past its parent; read as far as it goes\n"
       "- offset 0x{+12}: chunk 0x253F2F8 in the Extension of atomic 1 runs 26 bytes past its parent; read as far "
       "as it goes"},
      {"bytes too few for a chunk at the end of the clump's Extension",
       [&](w::Chunk& clump) {
         // Three bytes cannot hold the 12-byte header of a chunk.
         w::Chunk bytes = stray("abc");
         bytes.marked = true;
         clump.Child(kExtension).children.push_back(bytes);
       },
       "3 bytes at the end of the Extension of the clump are too few for a chunk; skipped"},
      {"a texture's Extension past its Texture Native",
       [](w::Chunk& dictionary) {
         w::Chunk& extension = dictionary.Child(kTextureNative, 1).Child(kExtension);
         extension.size = 12;
         extension.marked = true;
       },
       "Extension of texture 1 of the texture dictionary runs 12 bytes past its parent; read as far as it goes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both trees are built anew for each case, so one case's damage never reaches the next.
    w::Chunk model = w::ModelChunk(DarkCar());
    w::Chunk dictionary = w::DictionaryChunk({"body", "tyre"});
    c.damage(c.dictionary ? dictionary : model);
    // Taken after the damage is done, since that is what sets the mark, and from the same tree
    // that was damaged.
    const std::size_t at = w::MarkedOffset(c.dictionary ? dictionary : model);
    Write("damaged.txd", w::Serialize(dictionary));
    const Ran ran = Check({"--model", Write("damaged.dff", w::Serialize(model))});
    std::ostringstream line, inner;
    inner << std::hex << std::uppercase << at + kHeaderSize;
    std::string words = c.line;
    // Puts the inner chunk's offset in place of the five characters of the token: a mark at 0x100
    // would give 10C.
    if (const std::size_t token = words.find("{+12}"); token != std::string::npos) words.replace(token, 5, inner.str());
    line << "- offset 0x" << std::hex << std::uppercase << at << ": " << words << "\n";
    EXPECT_NE(ran.out.find(line.str()), std::string::npos) << ran.out;
    // Damage is reported in the verdict and not as an error: the run still reaches its end and
    // writes the page, and only the status tells.
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_NE(ran.out.find("no drive: nothing on this car would light"), std::string::npos) << ran.out;
  }
  // The same car without damage is just as dark, so the 1 above can come only from the damage.
  Write("clean.txd", w::WriteDictionary({"body", "tyre"}));
  const Ran clean = Check({"--model", Write("clean.dff", w::WriteModel(DarkCar()))});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out.find("offset"), std::string::npos) << clean.out;
}

}  // namespace
}  // namespace cli
