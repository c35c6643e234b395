/*
 * Turns a parsed car model, its texture dictionaries and the verdict on its lights into flat
 * vertex arrays and triangle groups, then packs them into one block of bytes. DrawableOf takes the
 * textures first, because material groups refer to them by index, then places each atomic, copies
 * the wheel to the other dummies and gathers triangles by material slot. Groups wait in a pending
 * list until opaque and glass ones are separated, and only then get their ranges in the index
 * array. Input that cannot be drawn is mostly left out or replaced by a default, often with a line
 * of text for the viewer. DrawableBytes writes the result as a JSON head followed by the raw
 * arrays.
 */
#include "picture/drawable.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "lights/light_phases.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/textures.hpp"
#include "picture/page.hpp"
#include "text/json.hpp"
#include "text/text.hpp"

namespace picture {

namespace {

using modelfile::Vec3;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a name
// with bytes above 127 would give where char is signed.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 Minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero or non-finite vector becomes straight up, so the division never runs on such a length. A
// vertex that no triangle uses ends here when its normal had to be computed.
Vec3 Unit(const Vec3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0 && std::isfinite(length) ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{0, 0, 1};
}

// Box-filtered down by a whole factor until both sides fit.
modelfile::Image ScaledToFit(const modelfile::Image& image) {
  // The factor doubles until both sides fit: 2500x300 goes 1250, then 625, so factor 4 gives
  // 625x75. The divisions drop remainders, so 2049 pixels across become 1024 and the last column
  // is not sampled.
  std::uint32_t factor = 1;
  while (image.width / factor > kMaxViewTexture || image.height / factor > kMaxViewTexture) factor *= 2;
  if (factor == 1) return image;
  modelfile::Image small;
  small.width = std::max<std::uint32_t>(1, image.width / factor);
  small.height = std::max<std::uint32_t>(1, image.height / factor);
  small.rgba.resize(std::size_t{small.width} * small.height * 4);
  for (std::uint32_t y = 0; y < small.height; ++y) {
    for (std::uint32_t x = 0; x < small.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        std::uint32_t sum = 0;
        for (std::uint32_t dy = 0; dy < factor; ++dy) {
          for (std::uint32_t dx = 0; dx < factor; ++dx) {
            sum += image.rgba[((std::size_t{y} * factor + dy) * image.width + x * factor + dx) * 4 + c];
          }
        }
        // The mean is cut, not rounded: four alphas of 255, 255, 255 and 254 sum to 1019 and give
        // 254. A block with one pixel that is not opaque therefore still counts as not opaque
        // after scaling.
        small.rgba[(std::size_t{y} * small.width + x) * 4 + c] = static_cast<std::uint8_t>(sum / (factor * factor));
      }
    }
  }
  return small;
}

// The dictionary's textures, or with `wanted` only those of these names (in
// lower case): the shared dictionary gives only what the car's own lacks.
void TakeTextures(Drawable& out, std::vector<modelfile::DecodedTexture> decoded, std::string_view dictionaryName,
                  const std::set<std::string>* wanted = nullptr) {
  // A texture that could not be decoded is still added, with no pixels. Its name can then be
  // found, so the car is not reported as lacking a texture that its dictionary does hold.
  for (modelfile::DecodedTexture& texture : decoded) {
    if (wanted && wanted->count(Lower(texture.name)) == 0) continue;
    DrawnTexture drawn;
    drawn.name = texture.name;
    drawn.dictionary = std::string(dictionaryName);
    if (!texture.fault.empty()) out.lines.push_back(texture.fault);
    const modelfile::Image* image = texture.image ? &*texture.image : nullptr;
    // The size check comes before scaling because ScaledToFit computes its positions in rgba from
    // width and height alone.
    if (image && image->width && image->height && image->rgba.size() == std::size_t{image->width} * image->height * 4) {
      const modelfile::Image fitted = ScaledToFit(*image);
      if (fitted.width != texture.width || fitted.height != texture.height) {
        out.lines.push_back("the texture " + text::Quote(texture.name) + " is " + std::to_string(texture.width) + "x" +
                            std::to_string(texture.height) + ": drawn at " + std::to_string(fitted.width) + "x" +
                            std::to_string(fitted.height));
      }
      drawn.width = fitted.width;
      drawn.height = fitted.height;
      drawn.rgba = fitted.rgba;
      // Starts at the first alpha byte and steps a pixel at a time, stopping at the first one
      // below 255.
      for (std::size_t i = 3; i < drawn.rgba.size() && !drawn.alpha; i += 4) drawn.alpha = drawn.rgba[i] < 255;
    }
    out.textures.push_back(std::move(drawn));
  }
}

// The dictionary's texture of that name: exact first, then in any letter case.
std::int32_t FindTexture(const Drawable& out, const std::string& name) {
  // Two full passes, so that an exact match late in the list wins over an earlier one that differs
  // in letter case. Among equal names the first wins. -1 means no such texture.
  for (std::size_t i = 0; i < out.textures.size(); ++i) {
    if (out.textures[i].name == name) return static_cast<std::int32_t>(i);
  }
  const std::string lower = Lower(name);
  for (std::size_t i = 0; i < out.textures.size(); ++i) {
    if (Lower(out.textures[i].name) == lower) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Accepts names such as wheel_lf_dummy: 6 letters, a side, one unchecked letter, an underscore and
// "dummy", 14 in all. The length is tested first, so the fixed positions read after it exist.
bool IsWheelDummy(const std::string& name) {
  const std::string lower = Lower(name);
  return lower.size() == 14 && lower.rfind("wheel_", 0) == 0 && lower.compare(9, 5, "dummy") == 0 &&
         (lower[6] == 'l' || lower[6] == 'r') && lower[8] == '_';
}

// Climbs the parent links, and a frame counts as within itself. The step limit ends the climb when
// parents form a loop in a broken file, and a parent index past the end also gives false.
bool Within(const modelfile::Model& model, std::uint32_t frame, std::uint32_t ancestor) {
  for (std::size_t steps = 0; steps <= model.frames.size() && frame < model.frames.size(); ++steps) {
    if (frame == ancestor) return true;
    if (model.frames[frame].parent < 0) return false;
    frame = static_cast<std::uint32_t>(model.frames[frame].parent);
  }
  return false;
}

// Vertex numbers are local to one geometry until DrawableOf adds the base of the placed copy. The
// slot is not checked here: DrawableOf moves one that is out of range to slot 0.
struct Triangle {
  std::array<std::uint32_t, 3> v;
  std::uint32_t slot;
};

// The triangles as the game draws them, checked against the vertices.
std::vector<Triangle> DrawnTriangles(const modelfile::Geometry& g, bool& outOfRange) {
  std::vector<Triangle> list;
  const std::size_t vertices = g.vertices.size();
  const auto take = [&](std::array<std::uint16_t, 3> t, std::uint32_t slot) {
    if (t[0] >= vertices || t[1] >= vertices || t[2] >= vertices) {
      outOfRange = true;
      return;
    }
    list.push_back({{t[0], t[1], t[2]}, slot});
  };
  // When hasBinMesh is set, the drawn list is used even if it is empty, and the plain triangles do
  // not stand in for it.
  if (g.hasBinMesh || !g.drawn.empty()) {
    for (const modelfile::DrawnTriangle& t : g.drawn) take(t.vertices, t.material);
  } else {
    for (std::size_t i = 0; i < g.triangles.size(); ++i) {
      take(g.triangles[i], i < g.triangleMaterials.size() ? g.triangleMaterials[i] : 0);
    }
  }
  return list;
}

}  // namespace

Drawable DrawableOf(const modelfile::Model& model, const modelfile::Dictionary& dictionary,
                    const modelfile::DictionaryPlaces& places, std::string_view dictionaryBytes,
                    std::string_view dictionaryName, const verdict::Verdict& verdict, std::string_view sharedBytes,
                    std::string_view sharedName) {
  Drawable out;
  // The places name the dictionary's textures in its order, as `dictionary` does.
  (void)dictionary;
  // The car's own textures go in before the shared ones, so the search for what is lacking, just
  // below, sees only the car's own.
  TakeTextures(out, modelfile::DecodeTextures(dictionaryBytes, places, kMaxViewTexture), dictionaryName);
  if (!sharedBytes.empty()) {
    // What the materials name and the car's own dictionary lacks; the lit
    // texture only where a material names it, as the plugin never looks there.
    std::set<std::string> wanted;
    for (const modelfile::Geometry& g : model.geometries) {
      for (const modelfile::Material& m : g.materials) {
        if (!m.texture.empty() && FindTexture(out, m.texture) < 0) wanted.insert(Lower(m.texture));
      }
    }
    // The shared dictionary is decoded only when a material needs it. If it cannot be read, the
    // reason becomes a line and the car is still drawn.
    if (!wanted.empty()) {
      modelfile::DecodedTexturesResult decoded = modelfile::DecodeTextures(sharedBytes, sharedName, kMaxViewTexture);
      if (const auto* error = std::get_if<modelfile::ReadError>(&decoded)) {
        out.lines.push_back(error->message);
      } else {
        TakeTextures(out, std::get<std::vector<modelfile::DecodedTexture>>(std::move(decoded)), sharedName, &wanted);
      }
    }
  }
  const std::vector<modelfile::Placement> placed = modelfile::Placements(model);

  // The material slots that light on each frame, as the verdict found them.
  std::vector<std::vector<std::pair<verdict::MaterialSlot, std::string_view>>> lightOnFrame(model.frames.size());
  // One frame can collect slots from several nodes. lightNodeOf returns the first node that
  // matches both geometry and slot, so the order of the verdict's nodes decides.
  for (const verdict::NodeReport& node : verdict.nodes) {
    if (!node.frame || *node.frame >= model.frames.size()) continue;
    for (const verdict::MaterialSlot& slot : node.lightSlots) lightOnFrame[*node.frame].emplace_back(slot, node.name);
  }
  const auto lightNodeOf = [&](std::uint32_t frame, std::uint32_t geometry, std::uint32_t slot) -> std::string {
    for (const auto& [light, name] : lightOnFrame[frame]) {
      if (light == verdict::MaterialSlot{geometry, slot}) return std::string(name);
    }
    return "";
  };

  // The wheel: the atomic under the front right dummy, copied to the others.
  std::optional<std::uint32_t> wheelDummy, wheelAtomic;
  for (std::uint32_t f = 0; f < model.frames.size() && !wheelDummy; ++f) {
    if (Lower(model.frames[f].name) == "wheel_rf_dummy") wheelDummy = f;
  }
  // Without a front right dummy this loop does not run, no wheel is chosen and no copies are made.
  // Otherwise the first atomic anywhere below the dummy is the wheel.
  for (std::uint32_t a = 0; wheelDummy && a < model.atomics.size() && !wheelAtomic; ++a) {
    if (model.atomics[a].frame < model.frames.size() && Within(model, model.atomics[a].frame, *wheelDummy)) {
      wheelAtomic = a;
    }
  }

  struct Placing {
    std::uint32_t atomic;
    std::uint32_t frame;
    modelfile::Placement placement;
    bool mirrored;
  };
  std::vector<Placing> placings;
  for (std::uint32_t a = 0; a < model.atomics.size(); ++a) {
    const modelfile::Atomic& atomic = model.atomics[a];
    if (atomic.frame >= model.frames.size() || atomic.geometry >= model.geometries.size()) continue;
    placings.push_back({a, atomic.frame, placed[atomic.frame], false});
  }
  if (wheelAtomic) {
    for (std::uint32_t f = 0; f < model.frames.size(); ++f) {
      if (f == *wheelDummy || !IsWheelDummy(model.frames[f].name)) continue;
      // The copy takes the placement of its own dummy. Position 6 is the side letter, so
      // wheel_lf_dummy is mirrored and wheel_rb_dummy is not.
      placings.push_back({*wheelAtomic, f, placed[f], Lower(model.frames[f].name)[6] == 'l'});
    }
  }

  // These flags gather over all the parts, so each problem gives one line however often it occurs.
  // boxed tells whether the bounding box has its first point yet.
  bool outOfRange = false, notFinite = false, tooMany = false, boxed = false;
  std::size_t triangles = 0;
  std::vector<std::string> missing;
  // Indices stay with their group until the final order is known: first and count cannot be set
  // before the groups are sorted.
  struct PendingGroup {
    DrawnGroup group;
    std::vector<std::uint32_t> indices;
  };
  std::vector<PendingGroup> pending;
  for (const Placing& placing : placings) {
    const modelfile::Atomic& atomic = model.atomics[placing.atomic];
    const modelfile::Geometry& g = model.geometries[atomic.geometry];
    const std::uint32_t part = static_cast<std::uint32_t>(out.parts.size());
    DrawnPart drawnPart;
    drawnPart.atomic = placing.atomic;
    drawnPart.frame = placing.frame;
    drawnPart.frameName = model.frames[atomic.frame].name;
    if (placing.frame != atomic.frame) drawnPart.frameName = model.frames[placing.frame].name;
    // Hidden is judged by the atomic's own frame, not by the dummy, so wheel copies are hidden or
    // shown together with the wheel they come from.
    const std::string lowerName = Lower(model.frames[atomic.frame].name);
    drawnPart.hidden = lowerName.find("_dam") != std::string::npos || lowerName.find("_vlo") != std::string::npos;
    drawnPart.mirrored = placing.mirrored;
    out.parts.push_back(drawnPart);

    std::vector<Triangle> list = DrawnTriangles(g, outOfRange);
    // The limit takes or leaves a whole part. With 999,990 triangles drawn, a part of 20 is left
    // out, but a later part of 10 still fits. The part's entry is already in out.parts, so part
    // numbers hold either way.
    if (triangles + list.size() > kMaxDrawnTriangles) {
      tooMany = true;
      continue;
    }
    // Vertices: placed, with normals computed where the file has none.
    const std::size_t n = g.vertices.size();
    std::vector<Vec3> local(g.vertices);
    std::vector<Vec3> normals(n, Vec3{});
    const bool ownNormals = g.normals.size() == n;
    if (ownNormals) {
      normals = g.normals;
    } else {
      for (const Triangle& t : list) {
        // The cross product is twice the triangle's area in length, so larger faces weigh more in
        // the sum, and Unit scales it later. A face that is not finite is skipped, as it would
        // spoil the normals of every vertex it shares.
        const Vec3 face = Cross(Minus(local[t.v[1]], local[t.v[0]]), Minus(local[t.v[2]], local[t.v[0]]));
        if (!Finite(face)) continue;
        for (const std::uint32_t v : t.v) normals[v] = {normals[v].x + face.x, normals[v].y + face.y, normals[v].z + face.z};
      }
    }
    // Three floats make a vertex: with 72 floats already written, this copy's vertices start at
    // 24. It must be read before the loop below appends to positions.
    const std::uint32_t base = static_cast<std::uint32_t>(out.positions.size() / 3);
    std::vector<bool> bad(n, false);
    const bool hasUv = !g.texCoords.empty() && g.texCoords[0].size() == n;
    const bool hasPrelit = g.prelit.size() == n;
    for (std::size_t v = 0; v < n; ++v) {
      Vec3 p = local[v], normal = normals[v];
      // Mirroring is done in the part's own coordinates, before placing, so the wheel flips about
      // its own centre plane and not about the car's.
      if (placing.mirrored) {
        p.x = -p.x;
        normal.x = -normal.x;
      }
      const Vec3 at = placing.placement.Apply(p);
      // Subtracting the placed origin removes the shift, so the normal is only turned with the
      // part and not moved by its position.
      const Vec3 turned = Minus(placing.placement.Apply(normal), placing.placement.Apply({0, 0, 0}));
      bad[v] = !Finite(at);
      notFinite = notFinite || bad[v];
      // A bad vertex is written as zeros and not dropped. The later vertices then keep their
      // numbers, and base plus the local index stays right.
      const Vec3 shown = bad[v] ? Vec3{} : at;
      const Vec3 unit = Unit(turned);
      out.positions.insert(out.positions.end(), {shown.x, shown.y, shown.z});
      out.normals.insert(out.normals.end(), {unit.x, unit.y, unit.z});
      float u = hasUv ? g.texCoords[0][v].u : 0, w = hasUv ? g.texCoords[0][v].v : 0;
      // If either coordinate is not finite or lies beyond a million, both are set to 0: (2000000,
      // 0.5) becomes (0, 0).
      if (!std::isfinite(u) || !std::isfinite(w) || std::fabs(u) > 1e6f || std::fabs(w) > 1e6f) u = w = 0;
      out.uvs.insert(out.uvs.end(), {u, w});
      const modelfile::Rgba c = hasPrelit ? g.prelit[v] : modelfile::Rgba{0, 0, 0, 255};
      out.prelit.insert(out.prelit.end(), {c.r, c.g, c.b, c.a});
      if (!bad[v] && !drawnPart.hidden) {
        // The first shown vertex sets both corners. Starting from the default zeros would stretch
        // the box to the origin even when the car lies away from it.
        if (!boxed) out.low = out.high = at;
        boxed = true;
        out.low = {std::min(out.low.x, at.x), std::min(out.low.y, at.y), std::min(out.low.z, at.z)};
        out.high = {std::max(out.high.x, at.x), std::max(out.high.y, at.y), std::max(out.high.z, at.z)};
      }
    }
    // Triangles by material slot; a mirrored copy turns each one over.
    std::vector<std::vector<std::uint32_t>> bySlot(std::max<std::size_t>(g.materials.size(), 1));
    for (const Triangle& t : list) {
      if (bad[t.v[0]] || bad[t.v[1]] || bad[t.v[2]]) continue;
      const std::uint32_t slot = t.slot < bySlot.size() ? t.slot : 0;
      std::array<std::uint32_t, 3> v = t.v;
      // Flipping x reverses the order in which the corners run, so two of them are swapped to keep
      // the outer side facing out.
      if (placing.mirrored) std::swap(v[1], v[2]);
      for (const std::uint32_t i : v) bySlot[slot].push_back(base + i);
      ++triangles;
    }
    for (std::uint32_t slot = 0; slot < bySlot.size(); ++slot) {
      if (bySlot[slot].empty()) continue;
      DrawnGroup group;
      group.part = part;
      group.slot = slot;
      if (slot < g.materials.size()) {
        const modelfile::Material& m = g.materials[slot];
        group.colour = m.colour;
        // A value that is not finite becomes 1. It is later printed straight into the JSON head,
        // which has no form for infinity or NaN.
        group.ambient = std::isfinite(m.ambient) ? m.ambient : 1;
        group.diffuse = std::isfinite(m.diffuse) ? m.diffuse : 1;
        group.texture = m.texture;
        if (!m.texture.empty()) {
          group.image = FindTexture(out, m.texture);
          if (group.image >= 0) {
            // The texture is marked used before its pixels are checked. One without pixels then
            // gets image -1, so the group shows as untextured but its name is not listed as
            // missing.
            out.textures[static_cast<std::size_t>(group.image)].used = true;
            if (out.textures[static_cast<std::size_t>(group.image)].rgba.empty()) group.image = -1;
          } else if (std::find(missing.begin(), missing.end(), m.texture) == missing.end()) {
            missing.push_back(m.texture);
          }
        }
        // Only an atomic in its own place can carry a light node. Wheel copies stand on another
        // frame and get none.
        if (placing.frame == atomic.frame) group.lightNode = lightNodeOf(atomic.frame, atomic.geometry, slot);
        // The lit texture is the plugin's to show on a light material, never a material's own.
        if (!group.lightNode.empty()) {
          const int lit = FindTexture(out, lights::kLitTexture);
          if (lit >= 0) out.textures[static_cast<std::size_t>(lit)].used = true;
        }
      }
      const modelfile::Rgba c = group.colour;
      // Only these exact colours count as paint, and alpha plays no part: 60, 255, 0 is primary,
      // while 61, 255, 0 stays an ordinary colour.
      if (c.r == 60 && c.g == 255 && c.b == 0) group.paint = PaintKey::Primary;
      if (c.r == 255 && c.g == 0 && c.b == 175) group.paint = PaintKey::Secondary;
      // One pixel below 255 anywhere in the texture is enough to make the whole group glass.
      group.glass = c.a < 255 || (group.image >= 0 && out.textures[static_cast<std::size_t>(group.image)].alpha);
      pending.push_back({group, std::move(bySlot[slot])});
    }
  }
  // Opaque groups first, then glass, so that glass blends over what is behind it.
  std::stable_partition(pending.begin(), pending.end(), [](const PendingGroup& p) { return !p.group.glass; });
  // Ranges are set only now, after the partition, which keeps the order within each kind. An
  // opaque group of 30 indices gets first 0, and a glass group of 12 after it gets first 30.
  for (PendingGroup& p : pending) {
    p.group.first = static_cast<std::uint32_t>(out.indices.size());
    p.group.count = static_cast<std::uint32_t>(p.indices.size());
    out.indices.insert(out.indices.end(), p.indices.begin(), p.indices.end());
    out.groups.push_back(std::move(p.group));
  }

  for (const std::string& name : missing) {
    out.lines.push_back(std::string(dictionaryName) + (sharedBytes.empty() ? " lacks" : " and " + std::string(sharedName) + " lack") +
                        " the texture " + text::Quote(name) + ": its materials show their colour");
  }
  if (model.atomics.empty() || out.indices.empty()) out.lines.push_back("the model has no mesh to draw");
  if (outOfRange) out.lines.push_back("some triangles name vertices the geometry does not have: they are left out");
  if (notFinite) out.lines.push_back("some vertices are not finite numbers: their triangles are left out");
  if (tooMany) {
    out.lines.push_back("the model has more than " + std::to_string(kMaxDrawnTriangles) +
                        " triangles: the parts past them are left out");
  }
  for (const std::string& line : modelfile::MeshNotes(model)) out.lines.push_back(line);
  return out;
}

namespace {

// Copies the elements byte for byte, so T must be a plain type such as float or an integer. The
// callers pad before they note an offset, so the padding here adds nothing that would shift it.
template <typename T>
void Append(std::string& blob, const std::vector<T>& values) {
  while (blob.size() % 4) blob.push_back('\0');
  const std::size_t at = blob.size();
  blob.resize(at + values.size() * sizeof(T));
  if (!values.empty()) std::memcpy(&blob[at], values.data(), values.size() * sizeof(T));
}

std::string Colour(const modelfile::Rgba& c) {
  return text::JsonArray().Number(c.r).Number(c.g).Number(c.b).Number(c.a).Done();
}

// Six significant digits: 0.123456789 becomes 0.123457. The text goes into JSON unquoted, so
// callers must pass finite values.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return text;
}

std::string Point(const modelfile::Vec3& v) {
  return text::JsonArray().Add(Number(v.x)).Add(Number(v.y)).Add(Number(v.z)).Done();
}

}  // namespace

std::string DrawableBytes(const Drawable& d) {
  // The arrays' places are known before the head is written: the head's
  // length is put in front, so the arrays follow it at offsets from the
  // arrays' own start.
  std::string arrays;
  text::JsonObject places;
  // Records the byte offset and the number of elements, not of vertices. For 100 vertices,
  // positions are at 0 with count 300, normals at 1200, uvs at 2400 with count 200, prelit at 3200
  // and indices at 3600.
  const auto place = [&](const char* name, std::size_t count, const auto& values) {
    while (arrays.size() % 4) arrays.push_back('\0');
    places.Raw(name, text::JsonArray().Number(arrays.size()).Number(count).Done());
    Append(arrays, values);
  };
  place("positions", d.positions.size(), d.positions);
  place("normals", d.normals.size(), d.normals);
  place("uvs", d.uvs.size(), d.uvs);
  place("prelit", d.prelit.size(), d.prelit);
  place("indices", d.indices.size(), d.indices);
  text::JsonArray textures;
  // Pixels follow the indices in the same block. No length is given because it is width x height x
  // 4, and a texture without pixels has both sides 0.
  for (const DrawnTexture& t : d.textures) {
    while (arrays.size() % 4) arrays.push_back('\0');
    textures.Add(text::JsonObject()
                     .Text("name", t.name)
                     .Number("width", t.width)
                     .Number("height", t.height)
                     .Number("at", arrays.size())
                     .Bool("alpha", t.alpha)
                     .Bool("used", t.used)
                     .Text("dictionary", t.dictionary)
                     .Done());
    Append(arrays, t.rgba);
  }
  text::JsonArray groups;
  for (const DrawnGroup& g : d.groups) {
    groups.Add(text::JsonObject()
                   .Number("first", g.first)
                   .Number("count", g.count)
                   .Number("part", g.part)
                   .Number("slot", g.slot)
                   .Raw("colour", Colour(g.colour))
                   .Raw("ambient", Number(g.ambient))
                   .Raw("diffuse", Number(g.diffuse))
                   .Text("texture", g.texture)
                   .Signed("image", g.image)
                   .Text("lightNode", g.lightNode)
                   .Number("paint", static_cast<std::uint64_t>(g.paint))
                   .Bool("glass", g.glass)
                   .Done());
  }
  text::JsonArray parts;
  for (const DrawnPart& p : d.parts) {
    parts.Add(text::JsonObject()
                  .Number("atomic", p.atomic)
                  .Number("frame", p.frame)
                  .Text("frameName", p.frameName)
                  .Bool("hidden", p.hidden)
                  .Bool("mirrored", p.mirrored)
                  .Done());
  }
  const std::string head = text::JsonObject()
                               .Raw("arrays", places.Done())
                               .Raw("textures", textures.Done())
                               .Raw("groups", groups.Done())
                               .Raw("parts", parts.Done())
                               .Texts("lines", d.lines)
                               .Text("litTexture", lights::kLitTexture)
                               .Raw("low", Point(d.low))
                               .Raw("high", Point(d.high))
                               .Done();
  std::string blob(4, '\0');
  const std::uint32_t length = static_cast<std::uint32_t>(head.size());
  // Writes the length lowest byte first whatever the machine's own order: 1000 is 0x3E8 and
  // becomes E8 03 00 00.
  for (int i = 0; i < 4; ++i) blob[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
  blob += head;
  while (blob.size() % 4) blob.push_back(' ');
  // The padding spaces are not counted in the length, so a reader must round up to find the
  // arrays: a head of 1001 bytes ends at 1005 and the arrays start at 1008.
  return blob + arrays;
}

}  // namespace picture
