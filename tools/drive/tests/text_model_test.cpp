// Model descriptions: what a good file gives, and what each mistake reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "modelfile/reader.hpp"
#include "drive/text_model.hpp"

namespace drive {
namespace {

using Names = std::vector<std::string>;

TEST(ModelDescription, ReadsNodesTexturesAndCommentsInAnyLayout) {
  // The text mixes CRLF and LF ends, a tab, doubled blanks, a line of blanks and a last line
  // without a newline. The parser cuts lines at '\n' alone, so a '\r' must vanish when the line is
  // split into words, or "siren_l\r" would be refused as an unknown name.
  const ModelDescription model = ParseModelDescription(
      "# police car, no centre light\r\n"
      "\n"
      "node siren_r   # right first: the file's order is free\n"
      "\tnode  siren_l\r\n"
      "   \n"
      "texture vehiclespclights_on\n"
      "texture vehiclespclights",
      "dir/car.txt");
  // The model's name drops the directory, whereas error messages carry the file name just as the
  // caller passed it.
  EXPECT_EQ(model.name, "car.txt");
  // Nodes keep the order of their lines, so siren_r stays first; WriteDescribedFiles later numbers
  // its frames by this order.
  EXPECT_EQ(model.nodes, (Names{"siren_r", "siren_l"}));
  EXPECT_TRUE(model.offTexture);
  EXPECT_TRUE(model.onTexture);
}

TEST(ModelDescription, NodesMayGiveTheirPositionOrTakeTheStandardOne) {
  // The numbers cover the spellings ParseCoordinate takes: a leading plus, no digit before the
  // point (.6) and none after it (1.). The comment on the first line is cut off before words are
  // counted, or that line would have more than the five words allowed.
  const ModelDescription model = ParseModelDescription(
      "node siren_l -0.6 +0.25 1.5  # on a taller roof\n"
      "node siren_r .6 0.25 1.\n"
      "node strobelight_l\n",
      "car.txt");
  struct Case {
    const char* node;
    modelfile::Vec3 at;
  };
  const Case cases[] = {{"siren_l", {-0.6f, 0.25f, 1.5f}},
                        {"siren_r", {0.6f, 0.25f, 1.0f}},
                        {"strobelight_l", StandardPosition("strobelight_l")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    // The comparison is exact, with no tolerance: parsing reads a double and narrows it to float,
    // which must give the same value as the literal.
    EXPECT_EQ(PositionOf(model, c.node), c.at);
  }
  // Just the two given positions are stored. strobelight_l has no entry, and PositionOf looks its
  // place up when asked.
  EXPECT_EQ(model.positions.size(), 2u);
  // The standard places: a roof bar left to right, the second set and the strobes at the front.
  EXPECT_LT(StandardPosition("siren_l").x, StandardPosition("siren_c").x);
  EXPECT_LT(StandardPosition("siren_c").x, StandardPosition("siren_r").x);
  // Height tells the two siren sets apart: 1.15 for siren_c on the roof against 0.2 for siren1_c.
  EXPECT_GT(StandardPosition("siren_c").z, StandardPosition("siren1_c").z);
  // Forward is positive y: the strobes stand at 2.3, the roof bar at -0.1.
  EXPECT_GT(StandardPosition("strobelight_r").y, StandardPosition("siren_r").y);
}

TEST(ModelDescription, TexturesAreOptional) {
  // Each texture line sets its own flag and neither is required; a missing node, in contrast, is
  // an error.
  const ModelDescription model = ParseModelDescription("node strobelight_l\ntexture vehiclespclights\n", "t.txt");
  EXPECT_TRUE(model.offTexture);
  EXPECT_FALSE(model.onTexture);
}

TEST(ModelDescription, SampleHasEveryNode) {
  const ModelDescription sample = SampleModel();
  Names nodes = sample.nodes;
  // Sorting makes this a check of which nodes are there, not of their order. The digit '1' sorts
  // before '_', so the siren1 names come ahead of the siren ones.
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(nodes, (Names{"siren1_c", "siren1_l", "siren1_r", "siren_c", "siren_l", "siren_r", "strobelight_l",
                          "strobelight_r"}));
  EXPECT_TRUE(sample.offTexture && sample.onTexture);
}

// One refused text: `what` labels the case in a failure, and `message` is the whole text of the
// exception, prefix included.
struct BadCase {
  const char* what;
  const char* text;
  const char* message;
};

// Each text is refused as "car.txt", with exactly its message.
template <std::size_t N>
void ExpectRejected(const BadCase (&cases)[N]) {
  // The array is taken by reference, so its length is deduced and a new row needs no count kept
  // beside it.
  for (const BadCase& c : cases) {
    try {
      ParseModelDescription(c.text, "car.txt");
      // Reached when the parser returns instead of throwing. An exception of another type is not
      // caught here; it would leave the loop and fail the test with the remaining rows unchecked.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ModelError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
}

TEST(ModelDescription, RejectsMistakesNamingFileAndLine) {
  const BadCase cases[] = {
      {"unknown node", "node siren_l\n\nnode siren_x\n", "car.txt:3: unknown node name 'siren_x'"},
      {"names are case-sensitive", "node Siren_L\n", "car.txt:1: unknown node name 'Siren_L'"},
      {"unknown texture", "node siren_l\ntexture vehiclespclights_off\n",
       "car.txt:2: unknown texture name 'vehiclespclights_off'"},
      {"unknown keyword", "# x\nnodes siren_l\n",
       "car.txt:2: unknown keyword 'nodes' (lines read 'node NAME' or 'texture NAME')"},
      {"name missing", "node\n", "car.txt:1: expected one name after 'node' (and its position X Y Z, if given), found 0"},
      {"two names", "node siren_l siren_r\n",
       "car.txt:1: expected one name after 'node' (and its position X Y Z, if given), found 2"},
      {"two coordinates", "node siren_l 0.5 1\n",
       "car.txt:1: expected one name after 'node' (and its position X Y Z, if given), found 3"},
      {"a texture has no position", "node siren_l\ntexture vehiclespclights 0 0 0\n",
       "car.txt:2: expected one name after 'texture', found 4"},
      {"a word for a number", "node siren_l 0.5 up 1\n",
       "car.txt:1: the position of 'siren_l' needs three numbers of metres from -100 to 100, such as -0.55 0.2 1.15; "
       "'up' is not one"},
      {"an exponent", "node siren_l 1e3 0 0\n",
       "car.txt:1: the position of 'siren_l' needs three numbers of metres from -100 to 100, such as -0.55 0.2 1.15; "
       "'1e3' is not one"},
      {"out of range", "node siren_l 0 0 100.5\n",
       "car.txt:1: the position of 'siren_l' needs three numbers of metres from -100 to 100, such as -0.55 0.2 1.15; "
       "'100.5' is not one"},
      {"a lone sign", "node siren_l - 0 0\n",
       "car.txt:1: the position of 'siren_l' needs three numbers of metres from -100 to 100, such as -0.55 0.2 1.15; "
       "'-' is not one"},
      {"key=value line", "node=siren_l\n",
       "car.txt:1: unknown keyword 'node=siren_l' (lines read 'node NAME' or 'texture NAME')"},
      {"node twice", "node siren_l\nnode siren_c\nnode siren_l\n",
       "car.txt:3: node 'siren_l' is already listed on line 1"},
      {"texture twice", "node siren_l\ntexture vehiclespclights\ntexture vehiclespclights\n",
       "car.txt:3: texture 'vehiclespclights' is already listed on line 2"},
      {"binary bytes", "\x89PNG\r\n", "car.txt:1: unknown keyword '?PNG' (lines read 'node NAME' or 'texture NAME')"},
      {"no node", "texture vehiclespclights\n# nothing else\n",
       "car.txt: no node listed (add lines such as 'node siren_l')"},
      {"empty", "", "car.txt: no node listed (add lines such as 'node siren_l')"},
  };
  ExpectRejected(cases);
}

// A description stands for a model file and its dictionary: read back, each
// node is a frame at its place with one object showing the light texture,
// beside the standard car's body, and the dictionary holds what was listed.
TEST(ModelDescription, WritesTheFilesItStandsFor) {
  // One node has its own position and one does not, and just the lit texture is listed, so the
  // checks below can tell the dictionary's content from the texture the materials name.
  const ModelDescription model = ParseModelDescription(
      "node siren_r 0.5 -0.25 1.5\nnode strobelight_l\ntexture vehiclespclights_on\n", "car.txt");
  const DescribedFiles files = WriteDescribedFiles(model);
  // The written bytes go back through the model reader, so the test fails if writer and reader
  // disagree on the format.
  const modelfile::ModelResult read = modelfile::ReadModel(files.model, "car.dff");
  // The streamed part is evaluated only when the assertion fails, which is when the variant holds
  // a ReadError; otherwise std::get would throw.
  ASSERT_TRUE(std::holds_alternative<modelfile::Model>(read)) << std::get<modelfile::ReadError>(read).message;
  const modelfile::Model& written = std::get<modelfile::Model>(read);
  // One frame for the body and one for each of the two nodes; the same sum gives the three atomics
  // below.
  ASSERT_EQ(written.frames.size(), 3u);
  EXPECT_EQ(written.frames[0].name, "") << "the body's frame";
  ASSERT_EQ(written.atomics.size(), 3u);
  // The mesh is reached through the atomic's geometry index, as nothing here assumes that atomics
  // and geometries share an order.
  EXPECT_FALSE(written.geometries[written.atomics[0].geometry].vertices.empty()) << "the body has its mesh";
  const std::pair<const char*, modelfile::Vec3> nodes[] = {{"siren_r", {0.5f, -0.25f, 1.5f}},
                                                          {"strobelight_l", StandardPosition("strobelight_l")}};
  const std::vector<modelfile::Placement> placed = modelfile::Placements(written);
  // Slot 0 of frames, placements and atomics belongs to the body, so node i is found at i + 1.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& [name, at] = nodes[i];
    EXPECT_EQ(written.frames[i + 1].name, name);
    // Moving the origin by a frame's placement gives where that frame sits in the model.
    EXPECT_EQ(placed[i + 1].Apply({0, 0, 0}), at) << name;
    EXPECT_EQ(written.atomics[i + 1].frame, i + 1) << name;
    // The material names the unlit texture although the description lists just the lit one: the
    // material does not depend on the texture lines.
    EXPECT_EQ(written.geometries[written.atomics[i + 1].geometry].materials,
              (std::vector<modelfile::Material>{{"vehiclespclights", ""}}))
        << name;
  }
  const modelfile::DictionaryResult dictionary = modelfile::ReadDictionary(files.dictionary, "car.txd");
  ASSERT_TRUE(std::holds_alternative<modelfile::Dictionary>(dictionary));
  EXPECT_EQ(std::get<modelfile::Dictionary>(dictionary).textures, (Names{"vehiclespclights_on"}));
  EXPECT_EQ(WriteDescribedFiles(model).model, files.model) << "the same bytes every time";
}

TEST(ModelDescription, PatternsGoToTheSettingsKeysOfTheirStages) {
  // Stage 1 has a strobe pattern alone, stage 2 is left out and stage 3 has both, so gaps within a
  // stage and between stages are covered.
  const ModelDescription model = ParseModelDescription(
      "node siren_l\nstrobe-pattern l50 r50\nsiren-pattern3 c100\nstrobe-pattern3 l100\n", "car.txt");
  // The keys of stage 1 carry no number. An empty pattern gives no key, so there is no
  // SirenPattern and nothing for stage 2, and a stage's siren key comes before its strobe key.
  EXPECT_EQ(PatternSettings(model), (std::vector<std::pair<std::string, std::string>>{
                                        {"StrobePattern", "l50 r50"}, {"SirenPattern3", "c100"}, {"StrobePattern3", "l100"}}));
  EXPECT_TRUE(PatternSettings(SampleModel()).empty());
}

TEST(ModelDescription, PatternsAreReadAsTheSettingsReadThem) {
  // The phases are all that follows the keyword up to the '#', with doubled blanks and a tab
  // between them.
  const ModelDescription model = ParseModelDescription(
      "node siren_l\nnode siren_r\nsiren-pattern  l80 -40\tl80 -40 r80 -40 r80 -40  # double flash\n"
      "strobe-pattern l050 r50\n",
      "car.txt");
  // What is stored is the pattern written out again after reading, not the raw text: blanks shrink
  // to one, and below l050 becomes l50.
  EXPECT_EQ(model.sirenPattern, "l80 -40 l80 -40 r80 -40 r80 -40");
  EXPECT_EQ(model.strobePattern, "l50 r50");
  EXPECT_EQ(ParseModelDescription("node siren_l\n", "car.txt").sirenPattern, "") << "none: the default cycle";

  // The parser adds file, line and keyword, and the pattern reader's own fault text follows.
  // Repeats are tracked by whole keyword, so siren-pattern and siren-pattern4 may stand together
  // while a second strobe-pattern3 is refused. The numbers 1 and 5 do not make a pattern keyword,
  // so those lines end as unknown keywords.
  const BadCase cases[] = {
      {"unknown letter", "node siren_l\nsiren-pattern l100 x100\n",
       "car.txt:2: siren-pattern: unknown letter 'x' in phase 2 \"x100\" (l, c, r or -)"},
      {"no centre strobe", "node siren_l\nstrobe-pattern c100\n",
       "car.txt:2: strobe-pattern: unknown letter 'c' in phase 1 \"c100\" (l, r or -)"},
      {"too short", "node siren_l\nsiren-pattern l5\n",
       "car.txt:2: siren-pattern: length out of range in phase 1 \"l5\" (10 to 10000 ms)"},
      {"no phases", "node siren_l\nsiren-pattern # none\n", "car.txt:2: siren-pattern: no phases"},
      {"given twice", "node siren_l\nsiren-pattern l100\nsiren-pattern r100\n",
       "car.txt:3: siren-pattern is already given on line 2"},
      {"a stage given twice", "node siren_l\nstrobe-pattern3 l100\nstrobe-pattern3 r100\n",
       "car.txt:3: strobe-pattern3 is already given on line 2"},
      {"a stage's mistake", "node siren_l\nsiren-pattern4 l100 r\n",
       "car.txt:2: siren-pattern4: no length in phase 2 \"r\""},
      {"no stage 5", "node siren_l\nsiren-pattern5 l100\n",
       "car.txt:2: unknown keyword 'siren-pattern5' (lines read 'node NAME' or 'texture NAME')"},
      {"stage 1 has no number", "node siren_l\nsiren-pattern1 l100\n",
       "car.txt:2: unknown keyword 'siren-pattern1' (lines read 'node NAME' or 'texture NAME')"},
  };
  ExpectRejected(cases);
}

TEST(ModelDescription, LaterStagesKeepTheirNumbersInOrder) {
  // Stage 4 is named before stage 2 and its two lines are apart, so the parser must insert in
  // number order and find the existing stage again for its second line.
  const ModelDescription model = ParseModelDescription(
      "node siren_l\nstrobe-pattern4 l50 r50\nsiren-pattern2 l200 r200\nsiren-pattern4 c100\n", "car.txt");
  // Stage 3 is not in the text and gets no empty entry.
  ASSERT_EQ(model.laterStages.size(), 2u);
  EXPECT_EQ(model.laterStages[0].number, 2);
  EXPECT_EQ(model.laterStages[0].sirenPattern, "l200 r200");
  EXPECT_EQ(model.laterStages[0].strobePattern, "");
  EXPECT_EQ(model.laterStages[1].number, 4);
  EXPECT_EQ(model.laterStages[1].sirenPattern, "c100");
  EXPECT_EQ(model.laterStages[1].strobePattern, "l50 r50");
  // The first stage always counts, even without a pattern: 1 + 2 later stages gives 3, although
  // the highest number is 4.
  EXPECT_EQ(model.StageCount(), 3u);
  EXPECT_EQ(model.StageText(0), "default sirens, default strobes");
  // The index counts the stages present, not their numbers: index 2 is laterStages[1], which is
  // stage 4.
  EXPECT_EQ(model.StageText(2), "siren pattern c100, strobe pattern l50 r50");
}

}  // namespace
}  // namespace drive
