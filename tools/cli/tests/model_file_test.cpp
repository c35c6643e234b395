// Real model files in the preview: files written here, read back, judged node
// by node and driven through the real plugin with their own structure; and the
// program's answer to files that do not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "drive/drive.hpp"
#include "drive/tests/lit_runs.hpp"
#include "drive/model_file.hpp"
#include "verdict/host_model.hpp"
#include "modelfile/chunks.hpp"
#include "modelfile/testing/writer.hpp"
#include "cli/program.hpp"
#include "cli/tests/run_folder.hpp"

namespace cli {
namespace {

namespace fs = std::filesystem;
namespace w = modelfile::testing;

// Writes small vehicle models and texture dictionaries to a run folder, then reads them back
// through the same code the preview uses and checks what comes out. Vehicle() builds the
// structure, WriteVehicle() stores model and dictionary under one stem, and the tests compare the
// verdict text, the lit runs of a real plugin drive, and the program's status and output. The
// parsed model feeds both verdict and drive, so a disagreement between them shows up as a failure.
// The tests share one folder, so each file's stem has to stay distinct, and a model meant to lack
// its dictionary relies on no other test writing one.
fs::path Folder() { return RunFolder("preview_model_file_test"); }

// Binary mode keeps the bytes as built; a text-mode newline translation would shift the chunk
// offsets that the error messages are checked against. The stream is closed before it is checked,
// so a failed flush is caught too. EXPECT is used because ASSERT cannot return from a function
// with a result, so the path comes back even after a failed write.
std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = (Folder() / name).string();
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  EXPECT_TRUE(out) << "cannot write " << path;
  return path;
}

// One light frame to add to the vehicle. The default texture is the one the lights switch from, so
// a node given another texture, such as "lamp", is found by name but has nothing to switch.
struct Node {
  std::string name;
  std::string texture = "vehiclespclights";
};

// A chassis with a body object, an unnamed frame with a wheel, and one frame
// per node with one object: the node's texture and glass.
modelfile::Model Vehicle(const std::vector<Node>& nodes) {
  // Each atomic pairs a frame index with a geometry index. The fixed part takes 0 and 1 of both,
  // so the first node becomes frame 2 and geometry 2. The second number of a frame is its parent:
  // the chassis has -1 as the root, the others hang on frame 0.
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}, {"", 0}};
  desc.geometries = {{{{"body", ""}}, {}}, {{{"tyre", ""}}, {}}};
  desc.atomics = {{0, 0}, {1, 1}};
  for (const Node& node : nodes) {
    // The atomic goes in before its frame and geometry, because the sizes at this moment are the
    // indices those two are about to get. Pushing the frame first would make every node's atomic
    // point one past its own frame.
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size()),
                            static_cast<std::uint32_t>(desc.geometries.size())});
    desc.frames.push_back({node.name, 0});
    // The light texture is the first of two materials; "glass" is a second one that does not
    // switch, which is why the verdict for a complete car counts 1 material and not 2.
    desc.geometries.push_back({{{node.texture, ""}, {"glass", ""}}, {}});
  }
  return desc;
}

// The model as `name`.dff with its dictionary beside it; the model's path.
std::string WriteVehicle(const std::string& name, const std::vector<Node>& nodes,
                         const std::vector<std::string>& textures) {
  // The shared stem is what lets the dictionary be found from the model's path alone.
  WriteFile(name + ".txd", w::WriteDictionary(textures));
  return WriteFile(name + ".dff", w::WriteModel(Vehicle(nodes)));
}

// Keeps the runs of nodes whose name begins with "siren", in the order LitRuns() gives them.
// Strobe runs have their own rhythm and would interleave with the siren cycle, so they are dropped
// before the exact comparison.
std::vector<drive::Lit> SirenRuns(const drive::Timeline& timeline) {
  std::vector<drive::Lit> lit;
  for (const drive::LitRun& run : drive::LitRuns(timeline)) {
    const std::string& node = timeline.rows[run.row];
    if (node.rfind("siren", 0) == 0) lit.push_back(drive::Lit{node, run.startMs, run.lengthMs});
  }
  return lit;
}

// The verdict table's row for `node`, its columns joined by single spaces.
std::string Row(const std::string& table, const std::string& node) {
  // Splitting on whitespace and joining again makes the comparison independent of column widths,
  // which change with the longest name in the table. The space after the node name keeps a longer
  // name with the same beginning from matching. When there is no row, the returned text says so
  // and appears in the failure message.
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, row;
    while (words >> word) row += (row.empty() ? "" : " ") + word;
    if (row.rfind(node + " ", 0) == 0) return row;
  }
  return "(no row for " + node + ")";
}

// Holds the light texture in both its dark and its lit form. Leaving out "vehiclespclights_on" is
// what turns a car into one that cannot light.
const std::vector<std::string> kBoth = {"body", "vehiclespclights", "vehiclespclights_on"};
// The order fixes the indices used further down: siren_l is frame 2, siren_c frame 3 and
// strobelight_r frame 6, which makes 7 frames in all.
const std::vector<Node> kComplete = {{"siren_l"}, {"siren_c"}, {"siren_r"}, {"strobelight_l"}, {"strobelight_r"}};

// Both files through the preview's reading, then the real plugin: a key
// press at 200 ms and 800 ms of lights, frames at 200, 216, 233, ...
TEST(ModelFile, VerdictAndDriveFollowTheFilesStructure) {
  struct Case {
    const char* file;
    std::vector<Node> nodes;
    std::vector<std::string> textures;
    const char* row;   // the verdict row of one node starts with this; "": the table has no rows
    const char* line;  // one whole-vehicle line holds this
    // The exact siren runs as node, start and length in ms. In the complete car the first left
    // phase lasts one frame (200 to 216), then 150 ms phases start at 216, 366, 516, 666 and 816;
    // the last begins at 966 and is cut to 34 ms by the drive's end at 1000.
    std::vector<drive::Lit> siren;
    const char* summary;  // the drive's summary holds this
  };
  // Shared by the two cases where the right node is not found, through letter case or absence:
  // after the centre phase ends at 366 ms no siren lights again.
  const std::vector<drive::Lit> noRight = {{"siren_l", 200, 16}, {"siren_c", 216, 150}};
  // The cases differ in one aspect each from the complete car. With "lamp" the centre phase still
  // takes its time although nothing shows: left ends at 216 and right starts at 366, so the gap is
  // the 150 ms of the dark centre. With "nocentre" the phase is dropped instead, and right starts
  // at 216.
  const Case cases[] = {
      {"complete", kComplete, kBoth,
       "siren_c yes 1 1 lights for 150 ms in the centre phase: 1 material switches to \"vehiclespclights_on\"",
       "the dictionary holds \"vehiclespclights\" and \"vehiclespclights_on\"",
       {{"siren_l", 200, 16},
        {"siren_c", 216, 150},
        {"siren_r", 366, 150},
        {"siren_l", 516, 150},
        {"siren_c", 666, 150},
        {"siren_r", 816, 150},
        {"siren_l", 966, 34}},
       "phases: siren_l 150 ms, siren_c 150 ms, siren_r 150 ms, strobelight_l 100 ms, strobelight_r 100 ms"},
      {"case", {{"siren_l"}, {"siren_c"}, {"Siren_R"}}, kBoth,
       "siren_r no - - missing: the frame \"Siren_R\" differs only in letter case, and the lookup is exact",
       "the frame \"Siren_R\" differs only in letter case from \"siren_r\"", noRight,
       "phases: siren_l 16 ms (cut short only), siren_c 150 ms"},
      {"lamp", {{"siren_l"}, {"siren_c", "lamp"}, {"siren_r"}}, kBoth,
       "siren_c yes 1 0 found, but none of the materials of its 1 object use \"vehiclespclights\", so nothing "
       "visible switches on it",
       "→ centre (\"siren_c\", 150 ms) →",
       {{"siren_l", 200, 16}, {"siren_r", 366, 150}, {"siren_l", 516, 150}, {"siren_r", 816, 150},
        {"siren_l", 966, 34}},
       "never lit: siren_c"},
      // One verdict instead of a row per node.
      {"unlit", kComplete, {"body", "vehiclespclights"}, "",
       "light nodes found: siren_l, siren_c, siren_r, strobelight_l, strobelight_r\nverdict: the texture dictionary "
       "lacks \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this car never lights\n",
       {},
       "toggles accepted 0, phases: none"},
      {"nocentre", {{"siren_l"}, {"siren_r"}}, kBoth,
       "siren_c no - - missing; the centre is skipped and the cycle alternates left and right",
       "sirens: no centre node",
       {{"siren_l", 200, 16},
        {"siren_r", 216, 150},
        {"siren_l", 366, 150},
        {"siren_r", 516, 150},
        {"siren_l", 666, 150},
        {"siren_r", 816, 150},
        {"siren_l", 966, 34}},
       "phases: siren_l 150 ms, siren_r 150 ms"},
      {"noright", {{"siren_l"}, {"siren_c"}}, kBoth,
       "siren_r no - - missing; the cycle stalls at the right phase",
       "then the cycle stalls at the right phase", noRight,
       "phases: siren_l 16 ms (cut short only), siren_c 150 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string model = WriteVehicle(c.file, c.nodes, c.textures);
    // The paths are passed along with the bytes, and DictionaryBeside() derives the second one
    // from the model's path, so the file written by WriteVehicle() is the one read here.
    const drive::ModelFiles files = drive::ReadModelFiles(disk::ReadWholeFile(model).bytes, model,
                                                          disk::ReadWholeFile(drive::DictionaryBeside(model)).bytes,
                                                          drive::DictionaryBeside(model));
    // Judging or driving a model that did not read would give misleading failures, so this ends
    // the test, the remaining cases included. The message is evaluated on failure alone, when the
    // list has a first element.
    ASSERT_TRUE(files.errors.empty()) << files.errors.front();

    const std::string table = drive::VerdictText(verdict::JudgeStages(files.model, files.dictionary, {}));
    if (*c.row != '\0') {
      // Takes the node's name from the expected row, up to its first space: "siren_c yes 1 1 ..."
      // gives "siren_c". A non-empty row therefore has to contain a space.
      const std::string node(c.row, std::string(c.row).find(' '));
      EXPECT_EQ(Row(table, node).rfind(c.row, 0), 0u) << Row(table, node);
    } else {
      // Table rows for found nodes carry " yes " in their second column, so its absence shows that
      // the single verdict replaced the rows.
      EXPECT_EQ(table.find(" yes "), std::string::npos) << table;
    }
    EXPECT_NE(table.find(c.line), std::string::npos) << table;

    drive::DriveSettings settings;
    settings.plugin = KESTRUNE_PLUGIN;
    settings.ms = 1000;
    // One press and no second one, so the lights stay on from 200 ms until the drive ends at 1000.
    settings.script = {{200, drive::EventKind::KeyPress}};
    settings.model.name = c.file;
    // Built from the same parsed files as the verdict, so the plugin meets the frames and
    // materials that were just judged.
    settings.hostModel = verdict::HostModelOf(files.model, files.dictionary);
    const drive::Timeline timeline = drive::Drive(settings);
    EXPECT_EQ(SirenRuns(timeline), c.siren);
    EXPECT_NE(drive::Summary(timeline).find(c.summary), std::string::npos) << drive::Summary(timeline);
  }
}

// The hex offset the reader names for the first marked chunk's body.
std::string BodyOffset(const w::Chunk& root) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << w::MarkedOffset(root) + modelfile::chunk::kHeaderSize;
  return text.str();
}

TEST(ModelFile, ProgramPreviewsGoodFilesAndRejectsBadOnes) {
  const std::string complete = WriteVehicle("program", kComplete, kBoth);
  // The model's ending is in capitals while the dictionary's is not: the program must accept the
  // first and still find the second.
  WriteFile("UPPER.txd", w::WriteDictionary(kBoth));
  const std::string upper = WriteFile("UPPER.DFF", w::WriteModel(Vehicle({{"siren_l"}, {"siren_r"}})));
  const std::string otherTxd = WriteFile("other.txd", w::WriteDictionary({"vehiclespclights"}));
  // No dictionary is written for this one, which is what its case tests.
  const std::string lonely = WriteFile("lonely.dff", w::WriteModel(Vehicle(kComplete)));
  WriteFile("bare.txd", w::WriteDictionary({"body"}));
  // Has the chassis, body and wheel but no light node, and its dictionary lacks both light
  // textures, so the verdict has to report two causes together.
  const std::string bare = WriteFile("bare.dff", w::WriteModel(Vehicle({})));

  // Kept in full because the error for the cut file quotes the size stored in the root chunk: the
  // whole length less its 12-byte header, not the length left on disk.
  const std::string whole = w::WriteModel(Vehicle(kComplete));
  WriteFile("cut.txd", w::WriteDictionary(kBoth));
  const std::string cut = WriteFile("cut.dff", whole.substr(0, whole.size() - 5));
  w::Chunk badAtomic = w::ModelChunk(Vehicle(kComplete));
  badAtomic.Child(modelfile::chunk::kAtomic, 3).Child(modelfile::chunk::kStruct).marked = true;
  // Puts 40 in the first field of the atomic's struct, its frame index. With 7 frames the valid
  // range is 0 to 6, so the reader has to reject it. The chunk is marked so that BodyOffset() can
  // work out where the error should point.
  w::SetU32(badAtomic.Child(modelfile::chunk::kAtomic, 3).Child(modelfile::chunk::kStruct).data, 0, 40);
  WriteFile("atomic.txd", w::WriteDictionary(kBoth));
  const std::string atomic = WriteFile("atomic.dff", w::Serialize(badAtomic));
  // 20 bytes keep the root header whole, so the reader recognises a Texture Dictionary and
  // complains about its size rather than about an unreadable header.
  const std::string badTxd = WriteFile("bad.txd", w::WriteDictionary(kBoth).substr(0, 20));

  struct Case {
    std::vector<std::string> arguments;
    // 0 for a preview or a plain verdict, 1 for files that do not read, 2 for options that do not
    // go together.
    int status;
    // Compared with padding and line breaks as they stand, unlike Row(), so a change of column
    // widths has to be carried over here.
    std::vector<std::string> out;  // each appears in the standard output
    std::string err;               // the error output starts with this
    // The bare car forbids "siren_l " with its trailing space. Its verdict mentions the name in
    // quotes, where a quote mark follows, so the text matches a table row but not the verdict.
    std::vector<std::string> absent = {};  // none of these appears in the standard output
  };
  const Case cases[] = {
      // The whole default drive: every phase runs whole at least once.
      {{"--model", complete},
       0,
       {"siren_c        yes          1                1  lights for 150 ms in the centre phase",
        "- sirens: left (\"siren_l\", 150 ms; the first after switching on: one drawing) → centre", "Kestrune preview: program.dff,", "\nsiren_c        ....",
        "phases: siren_l 150 ms, siren_c 150 ms, siren_r 150 ms, strobelight_l 100 ms, strobelight_r 100 ms"},
       ""},
      {{"--model", upper, "--ms", "1000"}, 0, {"- sirens: no centre node", "\nsiren_l  ....", "\nsiren_r  ...."}, ""},
      // A car that can never light: one verdict, no drive, and still the page of where its nodes are.
      {{"--model", complete, "--txd", otherTxd, "--ms", "1000"},
       0,
       {"texture dictionary " + otherTxd,
        "verdict: the texture dictionary lacks \"vehiclespclights_on\": add it beside \"vehiclespclights\", or this "
        "car never lights\n",
        "no drive: nothing on this car would light\n", "wrote " + (Folder() / "program.html").generic_string() + "\n"},
       "",
       {"Kestrune preview:", "phases:", ".svg"}},
      {{"--model", bare},
       0,
       {"light nodes found: none\nverdict: the model has no light node: name the frames of its lights "
        "\"siren_l\", \"siren_c\", \"siren_r\" (or \"strobelight_l\", \"strobelight_r\"); the texture dictionary "
        "lacks \"vehiclespclights\" and \"vehiclespclights_on\": add both, or this car never lights\n"},
       "",
       {"no siren node at all", "siren_l ", "Kestrune preview:"}},
      {{"--model", cut}, 1, {}, cut + ": offset 0x0: Clump: size " + std::to_string(whole.size() - 12) +
                                    " runs past the end of the file\n"},
      {{"--model", atomic}, 1, {},
       atomic + ": offset " + BodyOffset(badAtomic) + ": Atomic 3: frame index 40 out of range (7 frames)\n"},
      {{"--model", complete, "--txd", badTxd}, 1, {}, badTxd + ": offset 0x0: Texture Dictionary: size "},
      {{"--model", lonely}, 1, {},
       (Folder() / "lonely.txd").string() +
           ": no such file\nkestrune_preview: the texture dictionary is looked for beside the model; "
           "give it with --txd FILE\n"},
      {{"--model", "car.txt", "--txd", otherTxd}, 2, {}, "kestrune_preview: --txd goes with --model FILE.dff"},
  };
  Options defaults;
  defaults.plugin = KESTRUNE_PLUGIN;
  // The stem decides nothing in most cases, but the car that cannot light expects "program.html"
  // in this folder.
  defaults.svg = (Folder() / "program.svg").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::ostringstream out, err;
    // The drive is handed in as a function; passing the real one makes these cases run the plugin.
    EXPECT_EQ(RunPreview(c.arguments, defaults, out, err, drive::Drive), c.status) << err.str();
    for (const std::string& text : c.out) EXPECT_NE(out.str().find(text), std::string::npos) << out.str();
    for (const std::string& text : c.absent) EXPECT_EQ(out.str().find(text), std::string::npos) << out.str();
    // Tests the beginning of the error output, so a case can leave out the varying rest, such as
    // the size of the cut dictionary. An empty text puts no condition on it.
    EXPECT_EQ(err.str().rfind(c.err, 0), 0u) << err.str();
    if (c.status != 0) {
      EXPECT_EQ(out.str(), "") << "nothing is previewed from files that do not read";
    }
  }
}

// The settings file's section for the model gives the drive and the verdict
// their patterns, read by the plugin's own reader.
// A car that lights, with damage the reader reads past: the verdict names
// it, the drive runs all the same, and the program ends with 1.
TEST(ModelFile, ProgramDrivesADamagedCarAndEndsWith1) {
  w::Chunk damaged = w::ModelChunk(Vehicle(kComplete));
  // A reference, so that the changes reach the tree that is serialised; a copy would leave the
  // file undamaged.
  w::Chunk& extension = damaged.Child(modelfile::chunk::kAtomic, 3).Child(modelfile::chunk::kExtension);
  // Sets the stored size to 12 without adding data, so the chunk claims 12 bytes more than its
  // parent holds. This is damage that can be read past, unlike the frame index of 40, which stops
  // the reading.
  extension.size = 12;
  extension.marked = true;
  WriteFile("damaged.txd", w::WriteDictionary(kBoth));
  const std::string model = WriteFile("damaged.dff", w::Serialize(damaged));
  std::ostringstream line;
  // Uses the marked chunk's own offset without the header size, because this message points at the
  // chunk and not at its content.
  line << "- offset 0x" << std::hex << std::uppercase << w::MarkedOffset(damaged)
       << ": Extension of atomic 3 runs 12 bytes past its parent; read as far as it goes\n";
  Options defaults;
  defaults.plugin = KESTRUNE_PLUGIN;
  defaults.svg = (Folder() / "damaged.svg").string();
  std::ostringstream out, err;
  // The status is 1 although a preview is printed, so a caller cannot take 1 to mean that there is
  // no output. The damage is part of the verdict on the standard output, and the error output
  // stays empty.
  EXPECT_EQ(RunPreview({"--model", model, "--ms", "1000"}, defaults, out, err, drive::Drive), 1) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find(line.str()), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Kestrune preview: damaged.dff,"), std::string::npos) << "the drive ran: " << out.str();
}

TEST(ModelFile, ProgramRunsTheModelsPatternsFromTheSettings) {
  const std::string model = WriteVehicle("patterned", {{"siren_l"}, {"siren_r"}, {"strobelight_l"}}, kBoth);
  // Model 596 has a good siren pattern with a trailing comment, which must not appear in the
  // quoted pattern, and a strobe pattern whose second phase has an unknown letter. One bad phase
  // discards that whole pattern, not just the phase. The section for 597 is there to show that
  // another model's pattern is not picked up.
  const std::string ini = WriteFile("patterns.ini",
                                    "[Model 596]\r\nSirenPattern = l200 r200 ; wig-wag\r\nStrobePattern = l50 x50\r\n"
                                    "[Model 597]\r\nSirenPattern = l80 -40\r\n");
  Options defaults;
  defaults.plugin = KESTRUNE_PLUGIN;
  defaults.svg = (Folder() / "patterned.svg").string();
  std::ostringstream out, err;
  ASSERT_EQ(RunPreview({"--model", model, "--ini", ini, "--model-id", "596"}, defaults, out, err, drive::Drive), 0)
      << err.str();
  // The elements of a braced list in a range-for must share one type; the first is a std::string,
  // so the literals are wrapped to match.
  for (const std::string& text : {
           ini + ": [Model 596] StrobePattern ignored: unknown letter 'x' in phase 2 \"x50\" (l, r or -)\n",
           std::string("- sirens: the model's pattern \"l200 r200\": \"siren_l\" 200 ms → \"siren_r\" 200 ms → "),
           std::string("strobes: \"strobelight_l\" lights once for one drawing"),
           std::string("Kestrune preview: patterned.dff, model 596, siren pattern \"l200 r200\", plugin "),
           // The host siren at 1200 ms starts the pattern over while its left phase shows: one run of 400 ms.
           std::string("toggles accepted 4 (on at 600 ms, off at 1800 ms, on at 2400 ms, off at 3000 ms), phases: "
                       "siren_l 400 ms, siren_r 200 ms"),
       }) {
    EXPECT_NE(out.str().find(text), std::string::npos) << text << "\n" << out.str();
  }

  // A stage driven alone, as the checker page's stage selector drives it.
  const std::string staged = WriteFile("stages.ini", "[Model 596]\nSirenPattern=l10000\nSirenPattern2=r10000\n");
  std::ostringstream alone, aloneErr;
  ASSERT_EQ(RunPreview({"--model", model, "--ini", staged, "--model-id", "596", "--stage", "2"}, defaults, alone,
                       aloneErr, drive::Drive),
            0)
      << aloneErr.str();
  EXPECT_NE(alone.str().find("Kestrune preview: patterned.dff, light stage 2 alone (siren pattern r10000, default "
                             "strobes), model 596, plugin "),
            std::string::npos)
      << alone.str();
  EXPECT_NE(alone.str().find("phases: siren_r 1200 ms (cut short only), strobelight_l "), std::string::npos)
      << alone.str();

  // The pattern fields of the checker page, on the command line: they replace
  // the settings' stage 1 patterns and their problems name no file.
  std::ostringstream fields, fieldsErr;
  // The empty strobe pattern is an argument in its own right: it displaces the faulty one in the
  // settings file, so the complaint about "x50" has to disappear.
  ASSERT_EQ(RunPreview({"--model", model, "--ini", ini, "--model-id", "596", "--siren-pattern", "x5",
                        "--strobe-pattern", "", "--ms", "1000"},
                       defaults, fields, fieldsErr, drive::Drive),
            0)
      << fieldsErr.str();
  // Matching at the very start of the output shows that no file name comes before the section,
  // since the pattern was typed and not read from the file.
  EXPECT_EQ(fields.str().rfind("[Model 596] SirenPattern ignored: unknown letter 'x' in phase 1 \"x5\" (l, c, r or "
                               "-)\n",
                               0),
            0u)
      << fields.str();
  EXPECT_EQ(fields.str().find("StrobePattern ignored"), std::string::npos) << fields.str();
  // With "x5" rejected and the strobe field empty, nothing is left for model 596, so it is treated
  // like a model without a section.
  EXPECT_NE(fields.str().find(ini + ": no pattern for model 596, so the default cycles run\n"), std::string::npos)
      << fields.str();

  std::ostringstream none, noneErr;
  // The file has sections for 596 and 597 but none for 598. That is reported and the default
  // cycles run; it is not an error, so the status is still 0.
  ASSERT_EQ(RunPreview({"--model", model, "--ini", ini, "--model-id", "598", "--ms", "1000"}, defaults, none, noneErr,
                       drive::Drive),
            0);
  EXPECT_NE(none.str().find(ini + ": no pattern for model 598, so the default cycles run"), std::string::npos);
  EXPECT_NE(none.str().find("- sirens: no centre node"), std::string::npos) << none.str();
}

}  // namespace
}  // namespace cli
