/*
 * Exercises the edit that moves chosen triangles of a model into new or existing frames, along
 * with the piece listing that picks those triangles. The tests build a small car in memory,
 * serialise it, parse it with Read, edit the bytes through Made and parse the result again. Two
 * comparisons judge an edit: DrawnTriangles flattens a model to what appears on screen, and Leaves
 * breaks the raw bytes into chunks so that unintended changes show. Halves supplies the usual
 * choice and relies on the piece order that the first test pins down. The refusal cases call
 * MakeNodes directly, because Made records a refusal as a test failure.
 */
#include "modelfile/new_node.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "modelfile/chunks.hpp"
#include "modelfile/part_frames.hpp"
#include "modelfile/pieces.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"
#include "modelfile/tests/roof_bar_car.hpp"
#include "text/bytes.hpp"

namespace modelfile {
namespace {

namespace w = testing;
using namespace chunk;

using tests::RoofBarCar;

Model Car(bool strips = false) { return RoofBarCar(strips); }

// Night colours, one per vertex, in the body's Extension.
w::Chunk WithNightColours(w::Chunk root, std::size_t vertices) {
  std::string colours;
  w::PutU32(colours, 1);
  // The colour encodes the vertex number, so a moved vertex can be traced to its source: vertex 5
  // gets the bytes 5, 10, 15, 255. With 16 vertices the largest value is 3 * 15 = 45, so no two
  // vertices share a colour.
  for (std::size_t v = 0; v < vertices; ++v) colours += std::string{char(v), char(2 * v), char(3 * v), char(255)};
  root.Child(kGeometryList)
      .Child(kGeometry, 0)
      .Child(kExtension)
      .children.push_back(w::Chunk{0x0253F2F9, colours, {}, {}, false, false});
  return root;
}

// A parse error is recorded with its message first; std::get then throws on the wrong alternative,
// which ends the test, so callers never go on with a half-read model.
Model Read(const std::string& bytes) {
  ModelResult read = ReadModel(bytes, "car.dff");
  if (auto* error = std::get_if<ReadError>(&read)) ADD_FAILURE() << error->message;
  return std::get<Model>(std::move(read));
}

// Unlike Read, a refused edit doesn't throw here: the failure is recorded and the caller gets an
// empty string.
std::string Made(const std::string& bytes, const std::vector<NewNode>& nodes) {
  EditResult made = MakeNodes(bytes, "car.dff", nodes);
  if (auto* error = std::get_if<ReadError>(&made)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  return std::get<std::string>(made);
}

// A drawn triangle as the game draws it, in the model: per corner its
// position, normal, prelit colour and texture coordinates.
using Corner = std::tuple<float, float, float, float, float, float, int, int, int, int, float, float>;
using Drawn = std::array<Corner, 3>;

// The result is sorted, so two models compare equal whatever the order of their atomics or
// triangles, while the order of corners within a triangle still counts. Pass withTexCoords as
// false when the edit is meant to change the coordinates; they then all read as zero and the
// remaining attributes are still compared.
std::vector<Drawn> DrawnTriangles(const Model& m, bool withTexCoords = true) {
  const std::vector<Placement> placements = Placements(m);
  std::vector<Drawn> out;
  for (const Atomic& a : m.atomics) {
    const Geometry& g = m.geometries[a.geometry];
    for (const DrawnTriangle& t : g.drawn) {
      Drawn d;
      for (int i = 0; i < 3; ++i) {
        const std::uint16_t v = t.vertices[i];
        // Positions go through the atomic's frame, so a triangle hung under another frame matches
        // if it lands in the same place. Normals are taken as stored.
        const Vec3 p = placements[a.frame].Apply(g.vertices[v]);
        // Missing normals, colours or coordinates become default values, which keeps the corner
        // tuple the same shape for every geometry.
        const Vec3 n = g.normals.empty() ? Vec3{} : g.normals[v];
        const Rgba c = g.prelit.empty() ? Rgba{} : g.prelit[v];
        const TexCoord uv = withTexCoords && !g.texCoords.empty() ? g.texCoords[0][v] : TexCoord{};
        d[i] = {p.x, p.y, p.z, n.x, n.y, n.z, c.r, c.g, c.b, c.a, uv.u, uv.v};
      }
      out.push_back(d);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The leaf chunks of a chunk stream by their path of types, each with its
// bytes; containers are entered, so an edit shows as the leaves it changed.
struct Leaf {
  std::string path;
  std::string bytes;
  // Path comes first, so sorted leaves group by path and the differences taken below come out in
  // path order. Both std::sort and std::set_difference depend on this same ordering.
  bool operator<(const Leaf& o) const { return std::tie(path, bytes) < std::tie(o.path, o.bytes); }
  bool operator==(const Leaf& o) const { return path == o.path && bytes == o.bytes; }
};

// A type not listed here is kept whole as one leaf. Adding or removing a type changes the paths
// the byte comparison expects.
bool Container(std::uint32_t type) {
  return type == kClump || type == kFrameList || type == kGeometryList || type == kGeometry || type == kMaterialList ||
         type == kMaterial || type == kTexture || type == kExtension || type == kAtomic;
}

// Walks sibling chunks from at to end, stepping by header plus declared size, and recurses into
// containers. Types are written in decimal, so a Struct inside the Clump has the path "/16/1". A
// remainder shorter than a header ends the walk without a leaf.
void Leaves(std::string_view bytes, std::size_t at, std::size_t end, const std::string& path, std::vector<Leaf>& out) {
  while (end - at >= kHeaderSize) {
    const std::uint32_t type = text::binary::U32At(bytes, at);
    const std::uint32_t size = text::binary::U32At(bytes, at + 4);
    const std::string here = path + "/" + std::to_string(type);
    if (Container(type)) {
      // A container adds no leaf of its own, so its header's size field may grow with its contents
      // without being reported as a change.
      Leaves(bytes, at + kHeaderSize, at + kHeaderSize + size, here, out);
    } else {
      // The leaf keeps its header as well as its data, so offsets into its bytes start at
      // kHeaderSize.
      out.push_back({here, std::string(bytes.substr(at, kHeaderSize + size))});
    }
    at += kHeaderSize + size;
  }
}

std::vector<Leaf> Leaves(std::string_view bytes) {
  std::vector<Leaf> out;
  Leaves(bytes, 0, bytes.size(), "", out);
  std::sort(out.begin(), out.end());
  return out;
}

// Appends to ids rather than replacing it, so pass an empty vector; the returned triangle counts
// run parallel to it.
std::vector<std::uint32_t> Ids(const Model& m, const std::vector<Piece>& pieces, std::vector<std::string>& ids) {
  std::vector<std::uint32_t> counts;
  for (const Piece& p : pieces) {
    ids.push_back(PieceId(m, p));
    counts.push_back(static_cast<std::uint32_t>(p.triangles.size()));
  }
  return counts;
}

TEST(Pieces, JoinThroughSharedPositionsAndCountLeftToRight) {
  const Model m = Read(w::WriteModel(Car()));
  const std::vector<Piece> pieces = ListPieces(m);
  std::vector<std::string> ids;
  const std::vector<std::uint32_t> counts = Ids(m, pieces, ids);
  // The middle number follows the material: chassis/1/0 is the bar, and the moved bar triangles
  // carry the chassis's material 1 in the tests below. The last number tells apart pieces that
  // share a material but no positions.
  EXPECT_EQ(ids, (std::vector<std::string>{"chassis/0/0", "chassis/1/0", "chassis/1/1", "door_lf/0/0"}));
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{2, 4, 2, 2}));
  // The bar's centre in the model: the chassis frame lifts it by 0.5.
  EXPECT_FLOAT_EQ(pieces[1].centre.x, 0);
  EXPECT_FLOAT_EQ(pieces[1].centre.z, 1.5f);
  // The bar's four triangles split evenly, 2 and 3 to the left and 4 and 5 to the right. Numbers
  // count within the whole chassis geometry, not within the piece.
  EXPECT_EQ(SideTriangles(m, pieces[1], Side::kLeft), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(SideTriangles(m, pieces[1], Side::kRight), (std::vector<std::uint32_t>{4, 5}));

  const auto found = FindPiece(m, pieces, "chassis/1/0/right");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->piece, 1u);
  EXPECT_EQ(found->side, Side::kRight);
  // The chassis has two pieces of material 1, numbered 0 and 1, so 2 names nothing. A bare frame
  // name isn't a piece id either.
  EXPECT_FALSE(FindPiece(m, pieces, "chassis/1/2"));
  EXPECT_FALSE(FindPiece(m, pieces, "chassis"));
}

// The bar's halves made "siren_l" and "siren_r".
std::vector<NewNode> Halves(const Model& m, bool swatch) {
  // pieces[1] is the bar because of the listing order checked above; a change to the car's meshes
  // that reorders the pieces would make these nodes take something else.
  const std::vector<Piece> pieces = ListPieces(m);
  std::vector<NewNode> nodes(2);
  nodes[0].name = "siren_l";
  nodes[0].taken = {{0, SideTriangles(m, pieces[1], Side::kLeft)}};
  nodes[1].name = "siren_r";
  nodes[1].taken = {{0, SideTriangles(m, pieces[1], Side::kRight)}};
  if (swatch) {
    // Both halves get the texture, but the swatch goes to the left and the new colour to the
    // right, so each setting can be checked apart from the other. The 1 in the colour entry is the
    // material's number in the source geometry; in the new geometry that material becomes number
    // 0.
    nodes[0].texture = nodes[1].texture = "vehiclespclights";
    nodes[0].swatch = NewNode::Swatch{{0.0f, 0.75f}, {0.25f, 1.0f}};
    nodes[1].colours = {{0, 1, {255, 255, 255, 255}}};
  }
  return nodes;
}

TEST(NewNodes, MoveTheHalvesAndKeepEveryOtherChunk) {
  // Both ways of storing the drawn triangles run through the same checks, since the move has to
  // rewrite the bin mesh in either form.
  for (const bool strips : {false, true}) {
    SCOPED_TRACE(strips ? "strips" : "lists");
    const w::Chunk root = WithNightColours(w::ModelChunk(Car(strips)), 16);
    const std::string before = w::Serialize(root);
    const Model m = Read(before);
    const std::string after = Made(before, Halves(m, false));
    const Model n = Read(after);

    // Three frames and two atomics grow by two each. The new frames hang under frame 1, the
    // chassis, with zero offset, so vertices copied unchanged stay in place.
    ASSERT_EQ(n.frames.size(), 5u);
    EXPECT_EQ(n.frames[3].name, "siren_l");
    EXPECT_EQ(n.frames[3].parent, 1);
    EXPECT_EQ(n.frames[4].name, "siren_r");
    EXPECT_EQ(n.frames[4].position, (Vec3{0, 0, 0}));
    ASSERT_EQ(n.atomics.size(), 4u);
    EXPECT_EQ(n.atomics[2].frame, 3u);
    EXPECT_EQ(n.atomics[2].geometry, 2u);
    // The chassis starts with 2 + 4 + 2 = 8 triangles and loses the bar's four, both from the
    // drawn list and from the stored one.
    EXPECT_EQ(n.geometries[0].drawn.size(), 4u);
    EXPECT_EQ(n.geometries[0].triangles.size(), 4u);
    EXPECT_EQ(n.geometries[0].vertices, m.geometries[0].vertices);  // the source keeps its vertices
    EXPECT_EQ(n.geometries[2].drawn.size(), 2u);
    EXPECT_EQ(n.geometries[2].vertices.size(), 4u);  // only those the moved triangles use
    EXPECT_EQ(n.geometries[2].materials, (std::vector<Material>{m.geometries[0].materials[1]}));
    EXPECT_TRUE(n.geometries[2].hasBinMesh);

    // The same triangles drawn in the same places with the same colours.
    EXPECT_EQ(DrawnTriangles(n), DrawnTriangles(m));

    // Every leaf of the input is in the output but those the move edits:
    // the counts, the frames' Struct, the chassis mesh and its bin mesh.
    std::vector<Leaf> gone, added;
    const std::vector<Leaf> a = Leaves(before), b = Leaves(after);
    // Taking the difference both ways separates leaves that vanished or changed from those that
    // are new; a changed leaf shows up in both lists.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    std::vector<std::string> gonePaths;
    for (const Leaf& leaf : gone) gonePaths.push_back(leaf.path);
    EXPECT_EQ(gonePaths,
              (std::vector<std::string>{"/16/1", "/16/14/1", "/16/26/1", "/16/26/15/1", "/16/26/15/3/1294"}));
    // The new geometries' night colours are the moved vertices' own.
    const auto night =
        std::find_if(added.begin(), added.end(), [](const Leaf& l) { return l.path == "/16/26/15/3/39056121"; });
    ASSERT_NE(night, added.end());
    // Four bytes of leading value and four vertices of four bytes each. The first colour 4, 8, 12,
    // 255 belongs to source vertex 4, which shows that the colours were picked by source vertex
    // and not just cut from the start.
    EXPECT_EQ(night->bytes.size(), kHeaderSize + 4 + 16u);
    EXPECT_EQ(night->bytes.substr(kHeaderSize + 4, 4), (std::string{char(4), char(8), char(12), char(255)}));
  }
}

TEST(NewNodes, SetIntoSwatchesTexturesAndColours) {
  const std::string before = w::WriteModel(Car());
  const Model m = Read(before);
  const Model n = Read(Made(before, Halves(m, true)));
  // Coordinates are left out since the swatch moves them; places, normals and prelit colours must
  // still match exactly.
  EXPECT_EQ(DrawnTriangles(n, false), DrawnTriangles(m, false));
  EXPECT_EQ(n.geometries[2].materials[0].texture, "vehiclespclights");
  EXPECT_EQ(n.geometries[2].materials[0].colour, m.geometries[0].materials[1].colour);
  EXPECT_EQ(n.geometries[3].materials[0].colour, (Rgba{255, 255, 255, 255}));
  // The swatch's two corners are the bounds: u from 0 to 0.25 and v from 0.75 to 1.
  for (const TexCoord& uv : n.geometries[2].texCoords[0]) {
    EXPECT_TRUE(uv.u >= 0 && uv.u <= 0.25f && uv.v >= 0.75f && uv.v <= 1) << uv.u << "," << uv.v;
  }
  EXPECT_EQ(n.geometries[3].texCoords[0].size(), 4u);
  // The source keeps its own coordinates and materials.
  EXPECT_EQ(n.geometries[0].texCoords, m.geometries[0].texCoords);
  EXPECT_EQ(n.geometries[0].materials, m.geometries[0].materials);
}

TEST(NewNodes, NoNodesGiveTheSameBytes) {
  const std::string before = w::WriteModel(Car());
  EXPECT_EQ(Made(before, {}), before);
}

TEST(NewNodes, PiecesGoUnderAnEmptyLightNode) {
  Model car = Car();
  car.frames.push_back({"siren_c", 1});
  const std::string before = w::WriteModel(car);
  const Model m = Read(before);
  NewNode node;
  node.name = "siren_c";
  // Giving the index of an existing frame reuses it: the frame count stays at four, and a name
  // already present in the model is accepted, though a new node of that name would be refused.
  node.frame = 3;
  node.taken = {{0, ListPieces(m)[1].triangles}};
  const Model n = Read(Made(before, {node}));
  EXPECT_EQ(n.frames.size(), 4u);
  ASSERT_EQ(n.atomics.size(), 3u);
  EXPECT_EQ(n.atomics[2].frame, 3u);
  EXPECT_EQ(DrawnTriangles(n), DrawnTriangles(m));
}

// Geometries the move cannot carry whole, and choices that name nothing.
TEST(NewNodes, RefusedWithTheReason) {
  // damage alters the chunk tree before it is serialised, choose alters the nodes afterwards, and
  // reason is a part of the message that must come back. One of the two functions usually does
  // nothing, so a refusal has a single cause.
  struct Case {
    const char* name;
    std::function<void(w::Chunk&)> damage;
    std::function<void(std::vector<NewNode>&)> choose;
    const char* reason;
  };
  // The explicit reference return type matters: without it the lambda would return a copy, and the
  // chunks pushed by the cases would never reach the tree.
  const auto extension = [](w::Chunk& root) -> w::Chunk& {
    return root.Child(kGeometryList).Child(kGeometry, 0).Child(kExtension);
  };
  const auto add = [&](std::uint32_t type) {
    // type is captured by value because the returned function outlives the call to add.
    return [&, type](w::Chunk& root) {
      extension(root).children.push_back(w::Chunk{type, "data", {}, {}, false, false});
    };
  };
  const auto none = [](w::Chunk&) {};
  const auto keep = [](std::vector<NewNode>&) {};
  const std::vector<Case> cases = {
      {"skin", add(0x0116), keep, "the move cannot carry it whole: it is skinned"},
      {"native data", add(0x0510), keep, "it holds a platform's native data"},
      {"unknown chunk", add(0x7A11), keep, "its Extension holds chunk 0x7A11, which may hold data per vertex"},
      {"second morph target",
       [](w::Chunk& root) { w::SetU32(root.Child(kGeometryList).Child(kGeometry, 0).Child(kStruct).data, 12, 2); },
       keep, "morph targets"},
      {"native flag",
       [](w::Chunk& root) {
         std::string& s = root.Child(kGeometryList).Child(kGeometry, 0).Child(kStruct).data;
         w::SetU32(s, 0, 0x01000002u);
       },
       keep, "native data"},
      {"second bin mesh", add(kBinMesh), keep, "its Extension holds a second bin mesh"},
      // Damage the reader reads past in the Extension the move writes anew.
      {"stray bytes in its Extension",
       [&](w::Chunk& root) { extension(root).children.push_back(w::Chunk{0, "abc", {}, {}, true, false}); }, keep,
       "its Extension is damaged at offset 0x"},
      {"bin mesh past its Extension",
       [&](w::Chunk& root) {
         w::Chunk& binMesh = extension(root).Child(kBinMesh);
         // The declared size is four bytes more than the data written, so the chunk claims to run
         // on past its real end.
         binMesh.size = static_cast<std::uint32_t>(binMesh.data.size() + 4);
       },
       keep, "its Extension is damaged at offset 0x"},
      {"clump without its count", [](w::Chunk& root) { root.Child(kStruct).data.clear(); }, keep,
       "its Clump's Struct holds no atomic count"},
      {"part frame name", none, [](std::vector<NewNode>& n) { n[0].name = "chassis"; }, "a frame of that name already"},
      {"twice", none, [](std::vector<NewNode>& n) { n[1].taken = n[0].taken; }, "chosen twice"},
      {"same name", none, [](std::vector<NewNode>& n) { n[1].name = n[0].name; }, "made twice"},
      {"no triangle", none, [](std::vector<NewNode>& n) { n[0].taken[0].triangles = {99}; }, "no triangle 99"},
      {"too long", none, [](std::vector<NewNode>& n) { n[0].name = std::string(24, 'x'); }, "23 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w::Chunk root = w::ModelChunk(Car());
    c.damage(root);
    const std::string before = w::Serialize(root);
    const ModelResult read = ReadModel(before, "car.dff");
    // The damaged model must still parse, which proves that the refusal comes from the edit and
    // not from the reader.
    ASSERT_TRUE(std::holds_alternative<Model>(read)) << std::get<ReadError>(read).message;
    // The choice is made on an undamaged car; the triangle numbers hold because the damage leaves
    // the triangle list alone.
    std::vector<NewNode> nodes = Halves(Car(), false);
    c.choose(nodes);
    const EditResult made = MakeNodes(before, "car.dff", nodes);
    ASSERT_TRUE(std::holds_alternative<ReadError>(made));
    EXPECT_NE(std::get<ReadError>(made).message.find(c.reason), std::string::npos) << std::get<ReadError>(made).message;
  }
}

// Damage read past elsewhere than the moved geometry's Extension stays whole:
// stray bytes at the end of a moved Material (which the new geometry copies
// whole) and in the door's Extension, which the move leaves.
TEST(NewNodes, CarryDamageWholeWhereTheyCopyOrLeaveIt) {
  w::Chunk root = w::ModelChunk(Car());
  w::Chunk& material = root.Child(kGeometryList).Child(kGeometry, 0).Child(kMaterialList).Child(kMaterial, 1);
  material.children.push_back(w::Chunk{0, "abc", {}, {}, true, false});
  root.Child(kGeometryList).Child(kGeometry, 1).Child(kExtension).children.push_back(
      w::Chunk{0, "defgh", {}, {}, true, false});
  const std::string before = w::Serialize(root);
  const Model m = Read(before);
  ASSERT_EQ(m.damage.size(), 2u);
  const std::string materialBytes = w::Serialize(material);
  const std::string doorExtension = w::Serialize(root.Child(kGeometryList).Child(kGeometry, 1).Child(kExtension));

  const std::string after = Made(before, Halves(m, false));
  const Model n = Read(after);
  EXPECT_EQ(DrawnTriangles(n), DrawnTriangles(m));
  // Each new geometry copies the bar's Material, stray bytes and all.
  const auto count = [&](const std::string& part) {
    std::size_t found = 0;
    // The search resumes one byte after each hit, so overlapping matches would be counted too.
    for (std::size_t at = after.find(part); at != std::string::npos; at = after.find(part, at + 1)) ++found;
    return found;
  };
  // One copy stays in the chassis and each of the two halves adds one. With the door's single
  // damaged Extension that makes the 3 + 1 = 4 damage entries expected below, against two before
  // the edit.
  EXPECT_EQ(count(materialBytes), 3u);
  EXPECT_EQ(count(doorExtension), 1u);
  EXPECT_EQ(n.damage.size(), 4u);
}

TEST(PartFrames, TheCarsOwnPartsHaveAReasonOthersNone) {
  Model m;
  m.frames = {{"car", -1}, {"x", 0}};
  // The root frame, whose parent is -1, has a reason even though its name is just "car".
  EXPECT_FALSE(PartFrameReason(m, 0).empty());
  for (const char* name : {"chassis",        "chassis_vlo",      "chassis_dummy", "wheel",         "wheel_lf_dummy",
                           "wheel_rb_dummy", "door_lf_ok",       "door_rr_dam",   "door_lr_dummy", "bonnet_ok",
                           "boot_dam",       "bump_front_dummy", "bump_rear_ok",  "windscreen_ok", "exhaust",
                           "headlights",     "taillights",       "ped_frontseat", "ped_backseat",  "engine",
                           "petrolcap",      "ug_roof",          "ug_nitro",      "Chassis",       "BONNET_DUMMY"}) {
    EXPECT_FALSE(PartNameReason(name).empty()) << name;
  }
  // Near misses of part names: a bare "door", a "chassis" with a digit added and a "wheels" with
  // another ending must not count, so matching on a prefix would be too broad. The list above
  // shows that case is ignored.
  for (const char* name : {"lamp_l", "Siren_L", "siren_l", "roofbar", "wheels_extra", "door", "chassis2"}) {
    EXPECT_TRUE(PartNameReason(name).empty()) << name;
  }
}

}  // namespace
}  // namespace modelfile
