// libFuzzer entry for the editors. For any bytes the reader accepts as a model
// file or a texture dictionary, an edit with nothing chosen gives the very
// same bytes; and a mend (frame 0 renamed to the left siren's node, every
// material with the first texture given the light texture, the other texture
// names lower-cased; in a dictionary the names lower-cased and the light
// texture added) gives bytes the reader accepts, which read back as the input
// with exactly that change. Bytes the reader refuses are refused with the
// reader's own message; every place the reader notes for the editor lies
// inside the chunks it names. A broken rule aborts, so that libFuzzer keeps the
// input. Random light nodes made of the model's pieces read back and draw
// the same triangles (fuzz/new_node_check.hpp). Built by fuzz/CMakeLists.txt
// beside the reader's fuzzer, whose seeds (the files the model tests write)
// suit it too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lights/light_phases.hpp"
#include "modelfile/chunks.hpp"
#include "modelfile/edit.hpp"
#include "modelfile/fuzz/new_node_check.hpp"
#include "modelfile/places.hpp"
#include "modelfile/reader.hpp"
#include "text/bytes.hpp"

namespace {

using namespace modelfile;

[[noreturn]] void Broken(const char* rule, const std::string& detail = {}) {
  std::fprintf(stderr, "edit rule broken: %s %s\n", rule, detail.c_str());
  std::abort();
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The files' floats are copied, never computed: they must come back bit for
// bit, NaNs included, which == would not see.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const Vec3& a, const Vec3& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }

bool Same(const Material& a, const Material& b) {
  return a.texture == b.texture && a.mask == b.mask && a.colour == b.colour && Same(a.ambient, b.ambient) &&
         Same(a.specular, b.specular) && Same(a.diffuse, b.diffuse);
}

bool Same(const Model& a, const Model& b) {
  if (a.frames.size() != b.frames.size() || a.geometries.size() != b.geometries.size() || !(a.atomics == b.atomics)) {
    return false;
  }
  for (std::size_t f = 0; f < a.frames.size(); ++f) {
    const Frame& x = a.frames[f];
    const Frame& y = b.frames[f];
    if (x.name != y.name || x.parent != y.parent || !Same(x.position, y.position)) return false;
    for (std::size_t i = 0; i < x.rotation.size(); ++i) {
      if (!Same(x.rotation[i], y.rotation[i])) return false;
    }
  }
  for (std::size_t g = 0; g < a.geometries.size(); ++g) {
    const Geometry& x = a.geometries[g];
    const Geometry& y = b.geometries[g];
    if (x.materials.size() != y.materials.size() || x.triangles != y.triangles ||
        x.vertices.size() != y.vertices.size() || x.triangleMaterials != y.triangleMaterials || !(x.drawn == y.drawn) ||
        !(x.prelit == y.prelit) || x.texCoords.size() != y.texCoords.size() || x.hasBinMesh != y.hasBinMesh) {
      return false;
    }
    for (std::size_t m = 0; m < x.materials.size(); ++m) {
      if (!Same(x.materials[m], y.materials[m])) return false;
    }
    for (std::size_t v = 0; v < x.vertices.size(); ++v) {
      if (!Same(x.vertices[v], y.vertices[v])) return false;
    }
  }
  return true;
}

using text::binary::PutU32;
using chunk::ChunkBytes;

// Each place the reader notes lies inside every chunk it names, and those
// chunks inside each other, outermost first: what the editor splices there
// changes only those chunks' sizes.
void CheckPlace(std::string_view bytes, const FileSpan& place) {
  std::size_t begin = 0;
  std::size_t end = bytes.size();
  for (const std::size_t header : place.chunks) {
    if (header < begin || header > end || end - header < chunk::kHeaderSize) Broken("a place's chunk lies outside the one above");
    begin = header + chunk::kHeaderSize;
    const std::uint32_t size = text::binary::U32At(bytes, header + 4);
    if (size > end - begin) Broken("a place's chunk runs past the one above");
    end = begin + size;
  }
  if (place.at < begin || place.at > end || place.size > end - place.at) Broken("a place lies outside its chunks");
}

// The light texture as a caller would add it: a Texture Native in the
// dictionary's platform and version, no pixels (the reader reads none).
std::string LightNative(const DictionaryFormat& format) {
  std::string header;
  PutU32(header, format.platform.value_or(0));
  PutU32(header, 0);  // filter flags
  std::string name = lights::kLightTexture;
  name.resize(64, '\0');  // the name field, then the mask's
  header += name;
  return ChunkBytes(chunk::kTextureNative, format.stamp,
                    ChunkBytes(chunk::kStruct, format.stamp, header) + ChunkBytes(chunk::kExtension, format.stamp, {}));
}

void CheckModel(std::string_view bytes, const Model& model) {
  ModelPlaces places;
  if (!std::holds_alternative<Model>(ReadModel(bytes, "fuzz.dff", places))) Broken("a model reads once but not twice");
  for (const ModelPlaces::FrameName& frame : places.frames) CheckPlace(bytes, frame.name);
  CheckPlace(bytes, places.moreFrames);
  for (const auto& names : places.textureNames) {
    for (const std::optional<FileSpan>& name : names) {
      if (name) CheckPlace(bytes, *name);
    }
  }

  const EditResult nothing = EditModel(bytes, "fuzz.dff", {});
  if (!std::holds_alternative<std::string>(nothing) || std::get<std::string>(nothing) != bytes) {
    Broken("editing nothing changed a model file");
  }

  ModelEdits edits;
  Model expected = model;
  if (!model.frames.empty()) {
    const char* node = lights::kSirenPositions[lights::kSirenLeft].first.name;
    edits.renames.push_back({0, node});
    expected.frames[0].name = node;
  }
  std::string first;
  std::map<std::string, std::string> to;
  for (const Geometry& geometry : model.geometries) {
    for (const Material& material : geometry.materials) {
      const std::string& name = material.texture;
      if (name.empty() || to.count(name) != 0) continue;
      if (first.empty()) {
        first = name;
        to[name] = lights::kLightTexture;
      } else if (name.size() <= kMaxTextureNameBytes) {
        to[name] = Lower(name);
      }
    }
  }
  for (const auto& [from, name] : to) edits.textures.push_back({from, name});
  // One slot given the texture its swap gives it too: a material's texture
  // beside a swap that agrees.
  for (std::uint32_t g = 0; g < model.geometries.size() && edits.materials.empty(); ++g) {
    const std::vector<Material>& materials = model.geometries[g].materials;
    for (auto m = static_cast<std::uint32_t>(materials.size()); m-- > 0;) {
      if (!first.empty() && materials[m].texture == first) {
        edits.materials.push_back({g, m, lights::kLightTexture});
        break;
      }
    }
  }
  for (Geometry& geometry : expected.geometries) {
    for (Material& material : geometry.materials) {
      const auto swap = to.find(material.texture);
      if (swap != to.end()) material.texture = swap->second;
    }
  }

  const EditResult edited = EditModel(bytes, "fuzz.dff", edits);
  if (const auto* error = std::get_if<ReadError>(&edited)) {
    Broken("a mend of a model file was refused:", error->message);
  }
  const ModelResult again = ReadModel(std::get<std::string>(edited), "fuzz.dff");
  if (const auto* error = std::get_if<ReadError>(&again)) Broken("a mended model file does not read:", error->message);
  if (!Same(std::get<Model>(again), expected)) Broken("a mended model file reads back other than the mend");
}

void CheckDictionary(std::string_view bytes, const Dictionary& dictionary) {
  DictionaryPlaces places;
  if (!std::holds_alternative<Dictionary>(ReadDictionary(bytes, "fuzz.txd", places))) {
    Broken("a dictionary reads once but not twice");
  }
  CheckPlace(bytes, places.count);
  CheckPlace(bytes, places.moreTextures);
  for (const DictionaryPlaces::Texture& texture : places.textures) {
    CheckPlace(bytes, texture.structBody);
    CheckPlace(bytes, texture.name);
  }

  const EditResult nothing = EditDictionary(bytes, "fuzz.txd", {});
  if (!std::holds_alternative<std::string>(nothing) || std::get<std::string>(nothing) != bytes) {
    Broken("editing nothing changed a dictionary");
  }
  const DictionaryFormatResult format = DictionaryPlatform(bytes, "fuzz.txd");
  if (std::holds_alternative<ReadError>(format)) Broken("a dictionary that reads has no platform to report");

  // Only renames and an addition that leave no name on two textures, which
  // the editor rightly refuses.
  std::map<std::string, int> held;
  for (const std::string& name : dictionary.textures) ++held[name];
  std::set<std::string> taken;
  for (const std::string& name : dictionary.textures) taken.insert(name);
  DictionaryEdits edits;
  std::map<std::string, std::string> to;
  for (const std::string& name : dictionary.textures) {
    const std::string lower = Lower(name);
    if (lower == name || name.size() > kMaxTextureNameBytes || held[name] > 1 || taken.count(lower) != 0) continue;
    taken.insert(lower);
    to[name] = lower;
    edits.renames.push_back({name, lower});
  }
  std::vector<std::string> expected;
  for (const std::string& name : dictionary.textures) expected.push_back(to.count(name) ? to[name] : name);
  if (taken.count(lights::kLightTexture) == 0 && dictionary.textures.size() < 0xFFFF) {
    edits.addNatives.push_back(LightNative(std::get<DictionaryFormat>(format)));
    expected.push_back(lights::kLightTexture);
  }

  const EditResult edited = EditDictionary(bytes, "fuzz.txd", edits);
  if (const auto* error = std::get_if<ReadError>(&edited)) {
    Broken("a mend of a dictionary was refused:", error->message);
  }
  const DictionaryResult again = ReadDictionary(std::get<std::string>(edited), "fuzz.txd");
  if (const auto* error = std::get_if<ReadError>(&again)) Broken("a mended dictionary does not read:", error->message);
  if (std::get<Dictionary>(again).textures != expected) Broken("a mended dictionary reads back other than the mend");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const ModelResult model = ReadModel(bytes, "fuzz.dff");
  if (const auto* m = std::get_if<Model>(&model)) {
    CheckModel(bytes, *m);
    fuzz::CheckNewNodes(bytes, *m);
  } else {
    const EditResult refused = EditModel(bytes, "fuzz.dff", {});
    const auto* error = std::get_if<ReadError>(&refused);
    if (error == nullptr || error->message != std::get<ReadError>(model).message) {
      Broken("a model file the reader refuses was not refused with its message");
    }
  }

  const DictionaryResult dictionary = ReadDictionary(bytes, "fuzz.txd");
  if (const auto* d = std::get_if<Dictionary>(&dictionary)) {
    CheckDictionary(bytes, *d);
  } else {
    const EditResult refused = EditDictionary(bytes, "fuzz.txd", {});
    const auto* error = std::get_if<ReadError>(&refused);
    if (error == nullptr || error->message != std::get<ReadError>(dictionary).message) {
      Broken("a dictionary the reader refuses was not refused with its message");
    }
  }
  return 0;
}
