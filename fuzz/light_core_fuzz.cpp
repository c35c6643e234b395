// The light core over the host in memory, for this machine's own architecture:
// bytes become the models (named nodes whose objects carry materials, and
// which of the two light textures their dictionaries hold), the settings
// (master switch, toggle and stage keys, per-model patterns and stages), then
// a sequence of host events, key states and settings read anew on up to six
// vehicles. The core is
// driven as the plugin drives it: its drawing in two halves, the last
// drawing's changes put back before a destruction or a model set, the light
// textures captured after one. Checked from the host's memory alone:
//  - once a drawing's changes are put back, every material is exactly as the
//    model made it;
//  - a drawing changes only materials of the drawn vehicle's model that show
//    the off texture, to the on texture and the lit ambient, a node whole,
//    only nodes that the cycles look up (the first frame of a light name, a
//    siren position's first name before its second), at most one siren and
//    one strobe node, and only while that node's phase runs: the vehicle is
//    alive, the lights are enabled and were switched on, and a patterned
//    part lights just the position of its current phase.
// A broken rule aborts, so that libFuzzer keeps the input.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_bytes.hpp"
#include "memory_host/memory_host.hpp"
#include "lights/light_control.hpp"
#include "lights/light_core.hpp"
#include "lights/light_pattern.hpp"
#include "lights/light_phases.hpp"
#include "lights/light_settings.hpp"
#include "lights/texture_capture.hpp"
#include "shell/ini_file.hpp"
#include "shell/settings.hpp"

namespace {

using host::MemoryHost;
using testhost::ModelSpec;
using testhost::NodeSpec;
using testhost::Shows;

constexpr std::uint32_t kLitAmbientBits = 0x42C80000;  // 100.0f
constexpr std::size_t kMaxVehicles = 6;
constexpr std::int32_t kToggleKey = 0x56;
constexpr std::int32_t kStageKey = 0x4E;
constexpr std::int32_t kOtherKey = 0x57;
constexpr std::uint16_t kModels[] = {400, 401, 402};
constexpr std::uint16_t kUndefinedModel = 999;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "light rule broken: %s\n", what.c_str());
  std::abort();
}

using fuzz::Bytes;

// Node names a model may carry: every light name, names that are near them
// but are none, and one that is no light at all.
constexpr const char* kNodeNames[16] = {"siren_l",       "siren_c",       "siren_r", "siren1_l",
                                        "siren1_c",      "siren1_r",      "strobelight_l", "strobelight_r",
                                        "chassis",       "Siren_l",       "siren_l ", "strobelight",
                                        "siren_l",       "strobelight_r", "siren1_c", ""};

// Patterns as modders write them, sound and broken; entry 0 is no line.
constexpr const char* kSirenPatterns[16] = {
    nullptr, "l80 -40 l80 -40 r80 -40 r80 -40", "c50", "l10 c10 r10", "-100", "r10000 l10", "l150\tc150  r150",
    "l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10", "c100 r100 l100 -9 c", "x40", "",
    "l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10", "l10001", "r30", "L80", "c25 -25"};
constexpr const char* kStrobePatterns[16] = {
    nullptr, "l100 r100", "l50 -50 r50 -50", "r10", "-10 l10 -10 l10 -10 r10", "l10000", "c100", "l100 r",
    "l9", "r100 r100 r100 l100", "-", "l 100", "l100\tr100", "r30 r30 -30 l30", "l0100 r0100", "l20 -20"};

// A model: one byte for its node count (bits 0-2) and which light textures
// its dictionary holds (bits 3-4, set for absent); per node one byte for its
// name (bits 0-3) and object count (bits 4-5); per object one byte for its
// material count (bits 0-1, one to four) and one whose bit pairs say what
// each material shows (off, on or another texture).
ModelSpec ReadModel(Bytes& in) {
  ModelSpec model;
  const std::uint8_t head = in.Next();
  model.offTexture = (head & 0x08) == 0;
  model.onTexture = (head & 0x10) == 0;
  const int nodes = head & 7;
  for (int n = 0; n < nodes; ++n) {
    const std::uint8_t node = in.Next();
    NodeSpec made{kNodeNames[node & 15], {}};
    const int objects = (node >> 4) & 3;
    for (int o = 0; o < objects; ++o) {
      const int count = (in.Next() & 3) + 1;
      std::uint8_t shows = in.Next();
      made.geometries.emplace_back();
      for (int m = 0; m < count; ++m, shows >>= 2) {
        const Shows textures[] = {Shows::OffTexture, Shows::OffTexture, Shows::OnTexture, Shows::Other};
        made.geometries.back().push_back(textures[shows & 3]);
      }
    }
    model.nodes.push_back(std::move(made));
  }
  return model;
}

// The settings: one byte of master switch (bits 0-1), toggle key (2-3) and
// stage key (4-5); per model one byte each for stage 1's and stage 2's
// siren (low half) and strobe (high half) patterns.
std::string ReadSettings(Bytes& in) {
  const std::uint8_t flags = in.Next();
  const char* lights[] = {"1", "1", "0", nullptr};
  const char* toggles[] = {"0x56", "86", "0x57", "x"};
  const char* stages[] = {"0x4E", nullptr, "0", "0x56"};
  std::string text = "[Settings]\n";
  if (const char* on = lights[flags & 3]) text += std::string("EmergencyLights=") + on + "\n";
  text += "[Commands]\nEnableEmergencyLights=" + std::string(toggles[(flags >> 2) & 3]) + "\n";
  if (const char* stage = stages[(flags >> 4) & 3]) text += std::string("NextLightStage=") + stage + "\n";
  for (std::uint16_t model : kModels) {
    text += "[Model " + std::to_string(model) + "]\n";
    for (int stage = 1; stage <= 2; ++stage) {
      const std::uint8_t picks = in.Next();
      const std::string number = stage == 1 ? "" : std::to_string(stage);
      if (const char* siren = kSirenPatterns[picks & 15]) text += "SirenPattern" + number + "=" + siren + "\n";
      if (const char* strobe = kStrobePatterns[picks >> 4]) text += "StrobePattern" + number + "=" + strobe + "\n";
    }
  }
  return text;
}

// The settings as the plugin reads them. Readings are kept by text: most
// inputs differ only in their steps.
lights::LightSettings ReadLightSettings(const std::string& text) {
  static std::map<std::string, lights::LightSettings> readings;
  auto found = readings.find(text);
  if (found == readings.end()) {
    if (readings.size() >= 4096) readings.clear();
    found = readings.emplace(text, shell::ReadSettings(shell::IniFile::FromText(text)).lights).first;
  }
  return found->second;  // the core gets its own copy: records point into it
}

// --- The host's materials, as the light core must leave them ---

struct Material {
  std::uint16_t model;
  std::size_t frame;  // index in the model's frames
  const std::uint32_t* texture;
  const std::uint32_t* ambient;
  std::uint32_t originalTexture;
  std::uint32_t originalAmbient;
};

// What the cycles make of a model's frames: the siren and strobe position
// each serves (-1 for none), and the two light textures' words.
struct ModelFacts {
  std::uint32_t off = 0;
  std::uint32_t on = 0;
  std::vector<int> siren;
  std::vector<int> strobe;
};

struct World {
  MemoryHost host;
  std::map<std::uint16_t, ModelFacts> facts;
  lights::LightCore core;
  std::vector<Material> materials;
  struct Vehicle {
    CVehicle* vehicle = nullptr;
    std::unique_ptr<VehExtended> record;  // null: the store has none for it
    std::uint16_t model = 0;
    bool live = false;
    bool mayBeOn = false;  // false from its model on until something could switch it on
  };
  std::array<Vehicle, kMaxVehicles> vehicles;
  std::size_t made = 0;  // vehicles the host has made; each keeps its slot
  std::size_t cursor = 0;
  std::set<std::int32_t> keysDown;
};

// The frame that the cycles look up for a name: the first that carries it.
int FirstFrame(const MemoryHost::Model& model, const char* name) {
  for (std::size_t f = 0; f < model.clump.frames.size(); ++f) {
    if (model.clump.frames[f]->name == name) return static_cast<int>(f);
  }
  return -1;
}

// The siren position a frame serves in the cycles, or -1; likewise for strobes.
int SirenPosition(const MemoryHost::Model& model, std::size_t frame) {
  for (std::size_t p = 0; p < lights::kSirenPositions.size(); ++p) {
    const int first = FirstFrame(model, lights::kSirenPositions[p].first.name);
    const int second = FirstFrame(model, lights::kSirenPositions[p].second.name);
    if (first == static_cast<int>(frame) || (first < 0 && second == static_cast<int>(frame))) return static_cast<int>(p);
  }
  return -1;
}
int StrobePosition(const MemoryHost::Model& model, std::size_t frame) {
  for (std::size_t p = 0; p < lights::kStrobePositions.size(); ++p) {
    if (FirstFrame(model, lights::kStrobePositions[p].node.name) == static_cast<int>(frame)) return static_cast<int>(p);
  }
  return -1;
}

void TakeMaterials(World& w) {
  for (std::uint16_t index : kModels) {
    MemoryHost::Model* model = w.host.FindModel(index);
    ModelFacts& facts = w.facts[index];
    facts.off = model->off.word;
    facts.on = model->on.word;
    for (std::size_t f = 0; f < model->clump.frames.size(); ++f) {
      facts.siren.push_back(SirenPosition(*model, f));
      facts.strobe.push_back(StrobePosition(*model, f));
      for (auto& object : model->clump.frames[f]->objects) {
        for (auto& material : object) {
          w.materials.push_back(
              Material{index, f, &material->texture, &material->ambient, material->texture, material->ambient});
        }
      }
    }
  }
}

bool Changed(const Material& m) { return *m.texture != m.originalTexture || *m.ambient != m.originalAmbient; }

void CheckOriginal(const World& w, const std::string& when) {
  for (const Material& m : w.materials) {
    if (Changed(m)) {
      Broken("model " + std::to_string(m.model) + " frame " + std::to_string(m.frame) + " is not as it was " + when);
    }
  }
}

// The default siren cycle's position that its flags point at.
int FlaggedSiren(const VehExtended& r) {
  return r.sirenLeft ? 0 : r.sirenCentre ? 1 : r.sirenRight ? 2 : -1;
}

// Extra coverage for libFuzzer: which positions a drawing lit, with what the
// record ran, so that histories the core's branches alone do not tell apart
// are kept.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t drawingLooks[1 << 10];

void Draw(World& w, std::size_t index) {
  World::Vehicle& v = w.vehicles[index];
  // Nothing of another drawing is left once its changes are put back.
  const bool runs = lights::RestoreAndCheckLights(w.core, v.vehicle);
  CheckOriginal(w, "at the start of a drawing");
  const MemoryHost::Vehicle& state = MemoryHost::Of(v.vehicle);
  const bool alive = state.health > 0.0f;
  if (runs != (alive && w.core.emergencyLightsEnabled)) Broken("a drawing runs the lights of a dead or disabled vehicle");
  const bool keyCounts = state.driver == MemoryHost::Driver::Player && w.keysDown.count(w.core.toggleKey) != 0;
  if (runs && (state.siren || keyCounts)) v.mayBeOn = true;
  if (runs) lights::LightVehicleNodes(w.core, v.vehicle, v.record.get());

  const auto known = w.facts.find(v.model);
  static const ModelFacts kNone;
  const ModelFacts& facts = known != w.facts.end() ? known->second : kNone;
  // Per frame: its off materials that were switched, and those that were not.
  std::vector<std::pair<int, int>> frames(facts.siren.size());
  for (const Material& m : w.materials) {
    const bool changed = Changed(m);
    if (changed && (m.model != v.model || m.originalTexture != facts.off || *m.texture != facts.on ||
                    *m.ambient != kLitAmbientBits)) {
      Broken("drawing vehicle " + std::to_string(index) + " changed a material of model " + std::to_string(m.model) +
             " frame " + std::to_string(m.frame) + " other than to the lit form of its off texture");
    }
    if (m.model == v.model && m.originalTexture == facts.off) {
      (changed ? frames[m.frame].first : frames[m.frame].second) += 1;
    }
  }
  int siren = -1;
  int strobe = -1;
  int sirens = 0;
  int strobes = 0;
  for (std::size_t frame = 0; frame < frames.size(); ++frame) {
    if (frames[frame].first == 0) continue;
    if (frames[frame].second != 0) Broken("frame " + std::to_string(frame) + " is lit only in part");
    if (facts.siren[frame] >= 0) {
      siren = facts.siren[frame];
      ++sirens;
    } else if (facts.strobe[frame] >= 0) {
      strobe = facts.strobe[frame];
      ++strobes;
    } else {
      Broken("frame " + std::to_string(frame) + " is lit but the cycles never look it up");
    }
  }
  if (sirens > 1 || strobes > 1) Broken("more than one siren or strobe node lit in one drawing");
  const bool lit = sirens + strobes > 0;
  if (lit && !(runs && v.mayBeOn && v.record != nullptr && v.record->HasLightTextures())) {
    Broken("a vehicle that cannot be on is lit");
  }
  if (lit) {
    const VehExtended& r = *v.record;
    if (sirens > 0) {
      if (r.sirensOn != 1) Broken("a siren node is lit while the sirens are off");
      if (r.sirenPattern != nullptr) {
        if (r.sirenPattern->phases[r.sirenStep].position != siren) Broken("a siren node is lit outside its phase");
      } else {
        // The default cycle lights before it steps: the position its flags
        // point at now, or the one it just left.
        const int flagged = FlaggedSiren(r);
        if (flagged < 0 || (siren != flagged && siren != (flagged + 2) % 3)) {
          Broken("siren position " + std::to_string(siren) + " is lit while the cycle is at " + std::to_string(flagged));
        }
      }
    }
    if (strobes > 0) {
      if (r.strobesOn != 1) Broken("a strobe node is lit while the strobes are off");
      if (r.strobePattern != nullptr && r.strobePattern->phases[r.strobeStep].position != strobe) {
        Broken("a strobe node is lit outside its phase");
      }
    }
  }
  if (v.record != nullptr && runs && v.record->HasLightTextures()) {
    // A patterned part whose phase names a node with light materials lights it.
    const VehExtended& r = *v.record;
    if (r.sirensOn == 1 && r.sirenPattern != nullptr && siren < 0) {
      const std::uint8_t position = r.sirenPattern->phases[r.sirenStep].position;
      if (position != lights::PatternPhase::kDark) {
        for (std::size_t frame = 0; frame < frames.size(); ++frame) {
          if (facts.siren[frame] == position && frames[frame].second > 0) Broken("a siren phase's node stays dark");
        }
      }
    }
    if (r.strobesOn == 1 && r.strobePattern != nullptr && strobe < 0) {
      const std::uint8_t position = r.strobePattern->phases[r.strobeStep].position;
      if (position != lights::PatternPhase::kDark) {
        for (std::size_t frame = 0; frame < frames.size(); ++frame) {
          if (facts.strobe[frame] == position && frames[frame].second > 0) Broken("a strobe phase's node stays dark");
        }
      }
    }
  }
  const unsigned look = static_cast<unsigned>(siren + 1) | static_cast<unsigned>(strobe + 1) << 2 |
                        (v.record != nullptr && v.record->sirenPattern != nullptr ? 16u : 0u) |
                        (v.record != nullptr ? v.record->stage & 3u : 0u) << 5 | (state.siren ? 128u : 0u) |
                        (keyCounts ? 256u : 0u) | (v.model & 1u) << 9;
  ++drawingLooks[look & 1023];
}

// Host steps that may let materials go put the last drawing's changes back first.
void PutBack(World& w, const char* step) {
  w.core.restoreList.Undo();
  CheckOriginal(w, step);
}

void SetModel(World& w, std::size_t index, std::uint16_t model) {
  World::Vehicle& v = w.vehicles[index];
  PutBack(w, "before the host set a model");
  w.host.SetModel(v.vehicle, model);
  v.model = model;
  v.mayBeOn = false;
  lights::CaptureLightTextures(w.core, v.vehicle, v.record.get());
  CheckOriginal(w, "after the light textures were captured");
}

std::uint16_t PickModel(std::uint8_t code) {
  const std::uint16_t choices[] = {400, 401, 402, kUndefinedModel, 400, 401, 400, 402};
  return choices[code & 7];
}

void Step(World& w, Bytes& in) {
  const std::uint8_t op = in.Next();
  const std::uint8_t arg = op >> 4;
  World::Vehicle& v = w.vehicles[w.cursor];
  switch (op & 0x0F) {
    case 0:
      w.cursor = arg % kMaxVehicles;
      return;
    case 1:  // a new vehicle in the selected slot, or the slot's vehicle built again
      if (!v.live) {
        if (v.vehicle == nullptr) {
          if (w.made == kMaxVehicles) return;
          v.vehicle = w.host.CreateVehicle(PickModel(arg));
          ++w.made;
        }
        if ((arg & 8) == 0) {
          if (v.record == nullptr) v.record = std::make_unique<VehExtended>();
          v.record->Reset();
        } else {
          v.record.reset();
        }
        v.live = true;
        w.host.SetHealth(v.vehicle, 1000.0f);
        w.host.SetSiren(v.vehicle, false);
        w.host.SetDriver(v.vehicle, MemoryHost::Driver::Nobody);
      }
      SetModel(w, w.cursor, PickModel(arg));
      return;
    case 2:
      if (!v.live) return;
      PutBack(w, "before the host destroyed a vehicle");
      v.live = false;
      return;
    case 3:
      if (!v.live) return;
      SetModel(w, w.cursor, PickModel(arg));
      return;
    case 4: {
      if (!v.live) return;
      Draw(w, w.cursor);
      return;
    }
    case 5: {  // a key goes down or up
      const std::int32_t keys[] = {kToggleKey, kStageKey, kOtherKey, kToggleKey};
      const std::int32_t key = keys[(arg >> 1) & 3];
      const bool down = (arg & 1) != 0;
      w.host.SetKeyDown(key, down);
      if (down) {
        w.keysDown.insert(key);
      } else {
        w.keysDown.erase(key);
      }
      return;
    }
    case 6:
      w.host.clock += (arg + 1u) * 10u;
      return;
    case 7:
      w.host.clock += in.Word();
      return;
    case 8:  // just before the clock wraps
      w.host.clock = 0xFFFFFFFFu - arg * 16u;
      return;
    case 9:
      if (!v.live) return;
      w.host.SetSiren(v.vehicle, (arg & 1) != 0);
      return;
    case 10: {
      if (!v.live) return;
      const float healths[] = {1000.0f, 0.0f, -0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
      w.host.SetHealth(v.vehicle, healths[arg & 7]);
      return;
    }
    case 11: {
      if (!v.live) return;
      const MemoryHost::Driver drivers[] = {MemoryHost::Driver::Player, MemoryHost::Driver::Somebody,
                                            MemoryHost::Driver::Nobody, MemoryHost::Driver::Player};
      w.host.SetDriver(v.vehicle, drivers[arg & 3]);
      return;
    }
    case 12: {  // the settings read anew between drawings, as at a reload
      lights::LightSettings settings = ReadLightSettings(ReadSettings(in));
      lights::ChangeSettings(w.core, settings, [&w](auto follow) {
        for (World::Vehicle& v : w.vehicles) {
          if (v.live && v.record != nullptr) follow(v.vehicle, *v.record);
        }
      });
      CheckOriginal(w, "after the settings were read anew");
      return;
    }
    default:  // a frame: every live vehicle drawn in turn, 16 ms on
      w.host.clock += 16;
      for (std::size_t i = 0; i < kMaxVehicles; ++i) {
        if (w.vehicles[i].live) Draw(w, i);
      }
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  World w;
  for (std::uint16_t model : kModels) w.host.DefineModel(model, ReadModel(in));
  lights::LightSettings settings = ReadLightSettings(ReadSettings(in));
  lights::UseSettings(w.core, settings);
  TakeMaterials(w);
  w.host.clock = in.Word();
  while (!in.Empty()) Step(w, in);
  PutBack(w, "at the end");
  return 0;
}
