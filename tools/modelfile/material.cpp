// A geometry's Material List and its Materials: each Material's colour,
// surface properties and Texture, whose first String names the texture (its
// place noted for the editor); a slot may repeat an earlier one.

#include <optional>
#include <string>
#include <vector>

#include "modelfile/stream.hpp"
#include "modelfile/writer.hpp"

namespace modelfile {

namespace stream {

using namespace chunk;
using text::binary::UpToNul;

namespace {

// A repeated material is copied into every slot that names it, so four bytes
// of file can cost a whole name's worth of memory; this caps what repeats add
// across the model, far above any real vehicle.
constexpr std::size_t kRepeatBudget = std::size_t{16} << 20;

// Takes the first String as the texture and the second as the mask; later Strings are counted but
// ignored. `place` is set from the first String alone, and a Texture without a String is refused.
void ReadTexture(Parser& parser, const Chunk& texture, const Chain& chain, const Damage& owner, Material& material,
                 std::optional<FileSpan>& place) {
  Children children(parser, texture.body, texture.end);
  children.Struct();
  int strings = 0;
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type == kExtension) {
      std::vector<KeptChunk> kept = WalkExtension(parser, *c, owner);
      material.textureExtensions.insert(material.textureExtensions.end(), kept.begin(), kept.end());
    }
    if (c->type != kString) continue;
    // The name stops at the first NUL, while the span noted next covers the String's whole body,
    // padding included, so that an edit replaces all of it.
    std::string text = UpToNul(parser.Bytes(c->body, c->end - c->body));
    if (strings == 0) place = FileSpan{c->body, c->end - c->body, Into(Into(chain, texture), *c)};
    if (strings == 0) material.texture = std::move(text);
    if (strings == 1) material.mask = std::move(text);
    ++strings;
  }
  if (strings == 0) parser.Fail(texture.end, "no String with the texture name");
}

// Up to its Texture a textured Material is walked whole, as the texture's
// name needs; the rest of it, and all of an untextured one past its Struct,
// is read past its damage.
Material ReadMaterial(Parser& parser, const Chunk& chunk, const Chain& above, std::uint32_t geometry,
                      std::uint32_t slot, std::optional<FileSpan>& place) {
  Children children(parser, chunk.body, chunk.end);
  Fields fields(parser, children.Struct());
  // One Take covers the twelve bytes before the textured flag; the colour is the middle four, as
  // MaterialChunk writes them.
  const std::string_view colour =
      fields.Take(kMaterialTexturedAt, "flags, colour and unused word").substr(kMaterialColourAt, 4);
  const bool textured = fields.U32("is-textured flag") != 0;
  Material material;
  // Older libraries' Materials stop before the surface properties.
  if (fields.Left() >= 12) {
    // The three floats are read together or not at all: with fewer than 12 bytes left, each keeps
    // Material's default of 1.
    material.ambient = fields.F32("ambient");
    material.specular = fields.F32("specular");
    material.diffuse = fields.F32("diffuse");
  }
  Damage owner;
  owner.owner = Damage::Owner::kMaterial;
  owner.geometry = geometry;
  owner.index = slot;
  // Copied before `inExtension` is cleared below, so the Texture's copy still speaks of an
  // Extension, while `owner` speaks of the Material's own children.
  Damage textureOwner = owner;
  textureOwner.owner = Damage::Owner::kTexture;
  bool named = !textured;  // flagged as textured but no Texture follows: nothing to name
  owner.inExtension = false;
  const std::size_t stray = WalkChildren(parser, children, owner, [&](const Chunk& c) {
    // Until the texture is named, an overrunning child is refused, since the name may depend on
    // it. Once `named` is true, which an untextured Material is from the start, the walk goes on
    // past it.
    if (!named && c.past > 0) FailRunsPast(parser, c);
    if (c.type == kTexture && !named) {
      Scope scope(parser, c.label);
      ReadTexture(parser, c, Into(above, chunk), textureOwner, material, place);
      named = true;
      return Taken::kRead;
    }
    if (c.type == kExtension) {
      std::vector<KeptChunk> kept = WalkExtension(parser, c, owner);
      material.extensions.insert(material.extensions.end(), kept.begin(), kept.end());
      return Taken::kRead;
    }
    return Taken::kNotKnown;
  });
  // Stray bytes matter only while the Texture is still awaited. With the chunk ending at 500 and 7
  // bytes stray, the error points at 493.
  if (!named && stray > 0) FailStray(parser, chunk.end - stray, stray);
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(colour[i]); };
  material.colour = {byte(0), byte(1), byte(2), byte(3)};
  return material;
}

}  // namespace

// Works in three passes: read and check the slot entries, read one Material chunk per -1 entry,
// then fill every slot. The geometry's entry must already be the last in `modelPlaces.geometries`,
// as the Materials' spans are added there.
void ReadMaterialList(Parser& parser, const Chunk& list, std::uint32_t geometryIndex, Geometry& geometry,
                      const Chain& above) {
  // One entry per Material chunk, not per slot, in step with the spans in `materials`; a repeated
  // slot has none of its own.
  std::vector<std::optional<FileSpan>>& names = parser.modelPlaces.textureNames.emplace_back();
  Children children(parser, list.body, list.end);
  Fields fields(parser, children.Struct());
  const std::size_t countAt = fields.Position();
  const std::uint32_t count = fields.U32("material count");
  CheckCount(parser, count, 4, fields.Left(), countAt);

  std::vector<std::int32_t> slots(count);
  std::vector<std::uint32_t> freshSlots;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = fields.Position();
    slots[i] = fields.S32("material slot");
    if (slots[i] == -1) {
      // Entry k is the slot that the k-th Material chunk fills: slots {-1, 0, -1, 2} give {0, 2}.
      // A repeat may name only a lower slot, so following repeats back always ends at a -1.
      freshSlots.push_back(i);
    } else if (slots[i] < 0 || static_cast<std::uint32_t>(slots[i]) >= i) {
      parser.Fail(at, "material " + std::to_string(i) + " repeats index " + std::to_string(slots[i]) +
                          ", which is not an earlier material");
    }
  }
  const std::size_t fresh = freshSlots.size();

  std::vector<Material> materials;
  materials.reserve(fresh);
  while (std::optional<Chunk> c = children.Next()) {
    if (c->type != kMaterial) continue;
    Scope scope(parser, c->label);
    // Checked before `freshSlots` is indexed with the same number, which would otherwise run past
    // its end.
    if (materials.size() == fresh) {
      parser.Fail(c->header, "the list declares only " + std::to_string(fresh) + " new materials");
    }
    parser.modelPlaces.geometries.back().materials.push_back(c->Span());
    materials.push_back(
        ReadMaterial(parser, *c, Into(above, list), geometryIndex, freshSlots[materials.size()], names.emplace_back()));
  }
  // With too few chunks, the filling loop below would read past the end of `materials`.
  if (materials.size() < fresh) {
    parser.Fail(list.end, "the list declares " + std::to_string(fresh) + " new materials but holds " +
                              std::to_string(materials.size()) + " Material chunks");
  }

  std::vector<Material>& resolved = geometry.materials;
  // Sized once up front, so the reference to a repeated slot stays valid while later slots are
  // filled.
  resolved.assign(count, Material{});
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (slots[i] == -1) {
      resolved[i] = materials[next++];
      continue;
    }
    // The slot named is lower and so already filled, even when it is a repeat itself: in {-1, 0,
    // 1}, slot 2 copies slot 1, which holds slot 0's values.
    const Material& repeated = resolved[static_cast<std::size_t>(slots[i])];
    const std::size_t cost = repeated.texture.size() + repeated.mask.size();
    // Subtracting cannot wrap, because `repeatedBytes` grows only after this check and so never
    // passes the budget. With 200 bytes left, names of 300 are refused.
    if (cost > kRepeatBudget - parser.repeatedBytes) {
      parser.Fail(countAt + 4 + 4 * std::size_t{i},
                  "material " + std::to_string(i) + ": repeated materials copy more than 16 MiB of names");
    }
    parser.repeatedBytes += cost;
    // The chunks kept of the Material stay with the slot that holds it.
    Material copy;
    // Copied field by field, so a field added to Material reaches repeated slots only if it is
    // added here too.
    copy.texture = repeated.texture;
    copy.mask = repeated.mask;
    copy.colour = repeated.colour;
    copy.ambient = repeated.ambient;
    copy.specular = repeated.specular;
    copy.diffuse = repeated.diffuse;
    resolved[i] = std::move(copy);
  }
  geometry.slots = std::move(slots);
}

}  // namespace stream

namespace writer {

// The textured flag follows from the texture name: with an empty one, no Texture is written, and
// the mask and the Texture's kept chunks go with it. The Extension is written even when nothing
// was kept.
Chunk MaterialChunk(const Material& m) {
  std::string s;
  PutU32(s, 0);  // flags
  for (const std::uint8_t channel : {m.colour.r, m.colour.g, m.colour.b, m.colour.a}) s += static_cast<char>(channel);
  PutU32(s, 0);  // unused
  PutU32(s, m.texture.empty() ? 0 : 1);
  for (const float property : {m.ambient, m.specular, m.diffuse}) PutF32(s, property);
  std::vector<Chunk> more;
  if (!m.texture.empty()) {
    std::string t;
    PutU32(t, 0);  // filter flags
    Chunk textureExtension = Leaf(chunk::kExtension);
    AppendKept(textureExtension, m.textureExtensions);
    more.push_back(Container(chunk::kTexture, t,
                             {Leaf(chunk::kString, chunk::StringBody(m.texture)),
                              Leaf(chunk::kString, chunk::StringBody(m.mask)), std::move(textureExtension)}));
  }
  Chunk extension = Leaf(chunk::kExtension);
  AppendKept(extension, m.extensions);
  more.push_back(std::move(extension));
  return Container(chunk::kMaterial, s, std::move(more));
}

// Material chunks follow in slot order, the order in which ReadMaterialList hands them out to the
// -1 entries.
Chunk MaterialListChunk(const Geometry& g) {
  std::vector<std::int32_t> slots = g.slots;
  if (slots.empty()) slots.assign(g.materials.size(), -1);
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(slots.size()));
  // The cast turns -1 into 0xFFFFFFFF, which the reader's signed read gives back as -1.
  for (std::int32_t slot : slots) PutU32(s, static_cast<std::uint32_t>(slot));
  std::vector<Chunk> materials;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // For slots {-1, 0, -1}, entries 0 and 2 are written; entry 1 is left to its slot number.
    if (slots[i] == -1 && i < g.materials.size()) materials.push_back(MaterialChunk(g.materials[i]));
  }
  return Container(chunk::kMaterialList, s, std::move(materials));
}

}  // namespace writer

}  // namespace modelfile
