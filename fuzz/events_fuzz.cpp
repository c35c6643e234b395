// Host event sequences against the real plugin in the test host: bytes become
// pools-ready, create, destroy, model set and render events, key presses,
// clock steps and siren, health, driver and player changes on a pool of six
// vehicles. An input may open with the plugin's start: the host's version and
// the settings it loads with (master switch, log, toggle key, per-model light
// patterns, sound and broken); the plugin is loaded again whenever that
// differs from the last input's. A step may write the settings anew and
// press the reload key. After every step the host's memory must obey
// the light rules; a broken rule aborts, so that libFuzzer keeps the input.
#include <link.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_bytes.hpp"
#include "testhost/game.hpp"
#include "light_rules.hpp"
#include "testhost/platform.hpp"
#include "testhost/session.hpp"

namespace {

namespace fs = std::filesystem;
using testhost::Game;
using testhost::Shows;
using kestrune_reliability::Node;
using kestrune_reliability::Spec;

constexpr std::uint32_t kSlots = 6;
constexpr int kToggleKey = 0x56;
constexpr int kOtherKey = 0x57;
constexpr int kReloadKey = 0x52;  // every settings file names it
constexpr int kUndefinedModel = 999;  // no model info at all
constexpr std::uint8_t kStartMark = 0xFF;  // an input's first byte: the plugin's start follows

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "light rule broken: %s\n", what.c_str());
  std::abort();
}

std::vector<testhost::NodeSpec> AllNodes() {
  return {Node("siren_l", {{Shows::OffTexture, Shows::Other, Shows::OffTexture}, {Shows::OffTexture}}),
          Node("siren_c"), Node("siren_r"), Node("strobelight_l"),
          Node("strobelight_r", {{Shows::Other}, {Shows::OffTexture, Shows::OffTexture}}),
          Node("chassis", {{Shows::OffTexture, Shows::Other}})};
}

// Extra coverage for libFuzzer: what the last three drawings of one vehicle
// looked like from outside (siren flag, an effective key press, which lights
// showed). The plugin's branches alone do not tell apart histories that
// leave it in different states.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t drawingHistories[1 << 12];

struct Slot {
  bool live = false;
  int model = 0;
  float health = 0.0f;
  bool siren = false;
  bool playerDrives = false;
  bool mayBeOn = false;  // false from creation or model set until something could switch it on
  std::uint32_t history = 0;  // the last drawings' looks, four bits each
};

// The models that the settings may give patterns.
constexpr int kPatternModels[12] = {600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610, kUndefinedModel};

// How the plugin was started: the host's version and its settings.
struct Start {
  testhost::HostBuild build = testhost::HostBuild::V1001;
  const char* lights = "1";   // EmergencyLights; nullptr: no such line
  bool log = false;
  const char* key = "0x56";   // EnableEmergencyLights; nullptr: no such line
  std::int32_t keyCode = kToggleKey;  // what the plugin makes of it
  // Per model: indexes into the pattern tables below, 0 for no line.
  std::array<std::uint8_t, 12> siren{};
  std::array<std::uint8_t, 12> strobe{};

  // Whether any light can go on: the master switch on, and a host whose
  // version the plugin knows (under any other no event reaches it).
  bool LightsWork() const {
    const bool hooked = build != testhost::HostBuild::Unknown;
    const bool on = lights != nullptr && std::strcmp(lights, "0") != 0 && std::strcmp(lights, "FALSE") != 0;
    return hooked && on;
  }
  bool HasPatterns(int model) const {
    for (std::size_t m = 0; m < siren.size(); ++m) {
      if (kPatternModels[m] == model) return siren[m] != 0 || strobe[m] != 0;
    }
    return false;
  }
  bool operator==(const Start& o) const {
    auto same = [](const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); };
    return build == o.build && same(lights, o.lights) && log == o.log && same(key, o.key) && siren == o.siren &&
           strobe == o.strobe;
  }
};

struct World {
  // The plugin's copy and its settings in a folder that is also the current
  // folder, for its log; the session's game.
  std::unique_ptr<testhost::PluginSession> session;
  Game* game = nullptr;
  std::vector<std::uint8_t> hostSites;  // the sites as the host has them
  Start started;
  std::vector<int> models;
  std::unique_ptr<kestrune_reliability::LightRules> rules;
  Slot slots[kSlots];
  bool keyDown = false;  // the plugin's toggle key
  bool keysDown[2] = {false, false};  // kToggleKey, kOtherKey
  bool playerExists = true;
  std::uint32_t cursor = 0;  // the slot that vehicle steps act on
  std::vector<std::uint32_t> lastWords;
};

World* world = nullptr;

void DefineModels(World& w) {
  Game& game = *w.game;
  auto define = [&](int index, const testhost::ModelSpec& spec) {
    game.DefineModel(index, spec);
    w.models.push_back(index);
  };
  define(600, Spec(AllNodes()));
  define(601, Spec({Node("siren1_l"), Node("siren1_c", {{Shows::OffTexture}, {Shows::OnTexture}}), Node("siren1_r"),
                    Node("strobelight_l"), Node("strobelight_r")}));
  define(602, Spec({Node("siren_l"), Node("siren_r"), Node("strobelight_l")}));  // no centre, one strobe
  define(603, Spec({Node("siren_l"), Node("siren1_l"), Node("siren1_c")}));    // no right: the cycle stalls
  define(604, Spec(AllNodes(), true, false));
  define(605, Spec(AllNodes(), false, true));
  define(606, Spec({}));
  define(607, Spec({Node("siren_l", {}), Node("siren_c", {{}}), Node("siren_r", {{Shows::Other}}),
                    Node("strobelight_l", {{Shows::OnTexture}}), Node("strobelight_r")}));
  for (int index : {608, 609, 610}) define(index, Spec(AllNodes()));
  game.SetModelDictionaryIndex(608, -1);
  game.SetModelDictionaryIndex(609, 0);
  game.SetModelDictionaryIndex(610, 64);
}

int PickModel(std::uint8_t code) {
  const int choices[] = {600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610, kUndefinedModel, 600, 601, 600, 602};
  return choices[code % (sizeof choices / sizeof choices[0])];
}

// Patterns as players write them, sound and broken; entry 0 is no line at all.
constexpr const char* kSirenPatterns[] = {
    nullptr,  "l80 -40 l80 -40 r80 -40 r80 -40", "c50", "l10 c10 r10", "-100", "r10000 l10", "l150\tc150  r150",
    "l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10", "c100 r100 l100 -9 c", "x40", "",
    "l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10 -10 l10", "l10001", "l4294967306", "L80", "c25 -25"};
constexpr const char* kStrobePatterns[] = {
    nullptr, "l100 r100", "l50 -50 r50 -50", "r10", "-10 l10 -10 l10 -10 r10", "l10000", "c100", "l100 r",
    "l9", "r100 r100 r100 l100", "-", "l 100", "l100\tr100", "r30 r30 -30 l30", "l0100 r0100", "l100 r100 ;"};
static_assert(sizeof kSirenPatterns / sizeof *kSirenPatterns == 16);
static_assert(sizeof kStrobePatterns / sizeof *kStrobePatterns == 16);

std::string SettingsText(const Start& start) {
  std::ostringstream ini;
  ini << "[Settings]\n";
  if (start.lights != nullptr) ini << "EmergencyLights=" << start.lights << "\n";
  ini << "Log=" << (start.log ? 1 : 0) << "\n[Commands]\nReloadSettings=0x52\n";
  if (start.key != nullptr) ini << "EnableEmergencyLights=" << start.key << "\n";
  for (std::size_t m = 0; m < start.siren.size(); ++m) {
    if (start.siren[m] == 0 && start.strobe[m] == 0) continue;
    ini << "[Model " << kPatternModels[m] << "]\n";
    if (start.siren[m] != 0) ini << "SirenPattern = " << kSirenPatterns[start.siren[m]] << "\n";
    if (start.strobe[m] != 0) ini << "StrobePattern = " << kStrobePatterns[start.strobe[m]] << "\n";
  }
  return ini.str();
}

using fuzz::Bytes;

// The plugin's start, after the mark: one byte of host version (bits 0-1),
// master switch (2-3), log (4) and toggle key (5-7); one byte that says how
// many models get patterns (0 to 3), and for each a byte that picks the model
// and one whose low and high halves pick its siren and strobe pattern.
Start ReadStart(Bytes& in) {
  Start start;
  const std::uint8_t flags = in.Next();
  const testhost::HostBuild builds[] = {testhost::HostBuild::V1001, testhost::HostBuild::V1002,
                                        testhost::HostBuild::Unknown, testhost::HostBuild::V1001};
  start.build = builds[flags & 3];
  const char* lights[] = {"1", "0", nullptr, "FALSE"};
  start.lights = lights[(flags >> 2) & 3];
  start.log = (flags & 0x10) != 0;
  struct Key {
    const char* text;
    std::int32_t code;
  };
  // An unreadable key code means no key.
  const Key keys[] = {{"0x56", kToggleKey}, {"86", kToggleKey}, {"0X57", kOtherKey}, {"0", 0},
                      {"", 0},              {"0x80000000", 0},  {"-1", -1},          {nullptr, 0}};
  start.key = keys[flags >> 5].text;
  start.keyCode = keys[flags >> 5].code;
  const int models = in.Next() & 3;
  for (int i = 0; i < models; ++i) {
    const std::size_t model = in.Next() % start.siren.size();
    const std::uint8_t patterns = in.Next();
    start.siren[model] = patterns & 0x0F;
    start.strobe[model] = patterns >> 4;
  }
  return start;
}

// The fuzz build's plugin only works at the address it was linked for.
int LoadBias(dl_phdr_info* info, std::size_t, void* data) {
  const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  auto* found = static_cast<std::pair<std::string, long>*>(data);
  if (name == found->first) found->second = static_cast<long>(info->dlpi_addr);
  return 0;
}

void RemoveFolder() {
  if (world != nullptr) {
    std::error_code ignored;
    fs::remove_all(world->session->folder().Path(), ignored);
  }
}

// The host's program starts with the plugin as `start` says: the plugin of
// the last start goes first, which puts its sites back.
void StartPlugin(World& w, const Start& start) {
  w.session->Unload();
  if (w.game->SiteBytes() != w.hostSites) Broken("the unloaded plugin left a site patched");
  w.game->SetBuild(start.build);
  w.session->WriteSettings(SettingsText(start));
  std::string error;
  if (!w.session->TryLoad(&error)) Broken("the plugin did not load: " + error);
  std::pair<std::string, long> bias{w.session->PluginPath(), -1};
  dl_iterate_phdr(&LoadBias, &bias);
  if (bias.second != 0) Broken("the plugin was not loaded at its link address (bias " + std::to_string(bias.second) + ")");
  const bool patched = w.game->SiteBytes() != w.hostSites;
  if (patched != (start.build != testhost::HostBuild::Unknown)) {
    Broken(patched ? "the plugin patched a host of unknown version" : "the plugin patched no site");
  }
  w.started = start;
}

void SetUpWorld() {
  world = new World;
  World& w = *world;
  // The plugin reads "Kestrune.ini" beside its own file and writes its log
  // into the current folder: both are the session's folder.
  w.session = std::make_unique<testhost::PluginSession>(KESTRUNE_PLUGIN, std::nullopt, testhost::HostBuild::V1001,
                                                        "kestrune-fuzz-");
  w.game = &w.session->game();
  std::atexit(&RemoveFolder);
  if (chdir(w.session->folder().Path().c_str()) != 0) Broken("cannot enter the temporary folder");
  DefineModels(w);
  w.rules = std::make_unique<kestrune_reliability::LightRules>(*w.game, w.models);
  w.lastWords = w.game->MaterialWords();
  w.hostSites = w.game->SiteBytes();
  StartPlugin(w, Start{});
}

// --- Steps, each checked ---

void CheckUnchanged(World& w, const char* step) {
  const auto words = w.game->MaterialWords();
  if (words != w.lastWords) Broken(std::string(step) + " changed a material");
}

// Before a host step that may let materials go (a destruction, a model set)
// the last drawing's changes are put back: the host found every material as
// the model has it (`atHostStep`), and so it stays.
void CheckPutBack(World& w, const std::vector<std::uint32_t>& atHostStep, const std::string& step) {
  const std::string during = w.rules->CheckOriginal(atHostStep);
  if (!during.empty()) Broken("a material was switched while the host " + step + ": " + during);
  w.lastWords = w.game->MaterialWords();
  const std::string after = w.rules->CheckOriginal(w.lastWords);
  if (!after.empty()) Broken("a material is switched after the host " + step + ": " + after);
}

void Render(World& w, std::uint32_t index, bool viaJump) {
  Slot& slot = w.slots[index];
  CVehicle* vehicle = w.game->VehicleAt(index);
  const bool alive = slot.live && slot.health > 0.0f;
  // Only the host's siren or an accepted key switches lights on; either needs a live drawing.
  const bool keyCounts = w.keyDown && slot.playerDrives && w.playerExists;
  if (alive && w.started.LightsWork() && (slot.siren || keyCounts)) slot.mayBeOn = true;
  if (viaJump) {
    w.game->RenderViaJump(vehicle);
  } else {
    w.game->RawRender(vehicle);
  }
  auto verdict = w.rules->CheckDrawing(alive && slot.mayBeOn);
  if (w.started.HasPatterns(slot.model)) {
    // A model's own patterns light sirens and strobes each on their own
    // time, with dark phases between: the default cycles' rule that both
    // show together is not theirs.
    const std::string together = "sirens and strobes are not on together (";
    const std::size_t at = verdict.fault.find(together);
    if (at != std::string::npos) verdict.fault.erase(at, verdict.fault.find("; ", at) + 2 - at);
  }
  bool siren = false;
  bool strobe = false;
  for (const std::string& node : verdict.lit) (node.rfind("strobe", 0) == 0 ? strobe : siren) = true;
  const std::uint32_t look =
      (slot.siren ? 1u : 0u) | (keyCounts ? 2u : 0u) | (siren ? 4u : 0u) | (strobe ? 8u : 0u);
  slot.history = ((slot.history << 4) | look) & 0xFFF;
  ++drawingHistories[slot.history];
  if (!verdict.fault.empty()) {
    Broken("drawing of slot " + std::to_string(index) + " (model " + std::to_string(slot.model) +
           "): " + verdict.fault);
  }
  w.lastWords = verdict.words;
}

void Destroy(World& w, std::uint32_t index) {
  Slot& slot = w.slots[index];
  if (!slot.live) return;
  w.game->DestroyVehicle(w.game->VehicleAt(index));
  slot = Slot{};
  CheckPutBack(w, w.game->materialWordsAtDestruction, "destroyed a vehicle");
}

// The last drawing's changes are put back before the host sets a model, as
// before it destroys a vehicle: the old model's materials may go with it.
void SetModel(World& w, std::uint32_t index, int model) {
  Slot& slot = w.slots[index];
  slot.model = model;
  w.game->SetModel(w.game->VehicleAt(index), model);
  slot.mayBeOn = false;
  CheckPutBack(w, w.game->materialWordsAtModelSet, "set a model");
}

void Create(World& w, std::uint32_t index, int model) {
  Destroy(w, index);  // the host never builds a vehicle over a living one
  Slot& slot = w.slots[index];
  w.game->CreateVehicle(index, model);
  slot = Slot{true, model, 1000.0f, false, false, false};
  // The host sets the new vehicle's model, which puts the last drawing's changes back.
  CheckPutBack(w, w.game->materialWordsAtModelSet, "set a new vehicle's model");
}

void PressKey(World& w, int key, bool down) {
  testhost::SetKeyDown(key, down);
  w.keysDown[key == kToggleKey ? 0 : 1] = down;
  const std::int32_t toggle = w.started.keyCode;
  w.keyDown = (toggle == kToggleKey && w.keysDown[0]) || (toggle == kOtherKey && w.keysDown[1]);
}

// The settings file written anew, after the mark's bytes, and the reload key
// pressed at a drawing of the selected slot: from that drawing on, the plugin
// runs as the new settings say, in the same host and with the same vehicles.
// A drawing with the key up comes first, so that each reload is a new press.
void Reload(World& w, Bytes& in) {
  Start next = ReadStart(in);
  next.build = w.started.build;
  Render(w, w.cursor, false);
  w.session->WriteSettings(SettingsText(next));
  w.started = next;
  PressKey(w, kToggleKey, w.keysDown[0]);  // the toggle key is the one the new settings name
  testhost::SetKeyDown(kReloadKey, true);
  Render(w, w.cursor, false);
  testhost::SetKeyDown(kReloadKey, false);
}

// Back to a fresh host with no vehicles, started with the plugin as `start`
// says, and the plugin's shared toggle time brought to a known value: of two
// presses 150 ms apart the second is always accepted, whatever came before.
void ResetWorld(World& w, const Start& start) {
  for (std::uint32_t i = 0; i < kSlots; ++i) Destroy(w, i);
  if (!(start == w.started)) {
    // A plugin going away keeps its last drawing's changes (a host that
    // unloads it is closing), and the last input may have ended on a lit
    // drawing whose vehicle the host dropped with its pools: a vehicle's
    // destruction puts them back first, as the next game would start.
    w.game->CreatePools(kSlots);
    Create(w, 0, 600);
    Destroy(w, 0);
    StartPlugin(w, start);
  }
  PressKey(w, kOtherKey, false);
  PressKey(w, kToggleKey, false);
  w.game->SetPlayerExists(true);
  w.playerExists = true;
  w.game->CreatePools(kSlots);
  Create(w, 0, 600);
  w.game->PutPlayerIn(w.game->VehicleAt(0));
  w.slots[0].playerDrives = true;
  const int key = start.keyCode == kOtherKey ? kOtherKey : kToggleKey;
  PressKey(w, key, true);
  w.game->SetClock(100000);
  Render(w, 0, false);
  w.game->Advance(150);
  Render(w, 0, false);
  PressKey(w, key, false);
  Destroy(w, 0);
  w.game->Advance(150);  // the first press of an input counts
  w.cursor = 0;
}

// One byte is one step: the low four bits say what, the high four bits are its
// argument, so that mutations keep steps whole. Vehicle steps act on the
// selected slot, so that a run of steps tells one vehicle's story.
void Step(World& w, Bytes& in) {
  Game& game = *w.game;
  const std::uint8_t op = in.Next();
  const std::uint8_t arg = op >> 4;
  Slot& slot = w.slots[w.cursor];
  CVehicle* vehicle = game.VehicleAt(w.cursor);
  switch (op & 0x0F) {
    case 0:
      w.cursor = arg % kSlots;
      break;
    case 1:
      Create(w, w.cursor, PickModel(arg));
      break;
    case 2:
      Destroy(w, w.cursor);
      break;
    case 3:
      if (!slot.live) break;
      SetModel(w, w.cursor, PickModel(arg));
      break;
    case 4:
    case 5:
      Render(w, w.cursor, (op & 0x0F) == 5);
      return;
    case 6:
      PressKey(w, (arg & 2) != 0 ? kOtherKey : kToggleKey, (arg & 1) != 0);
      break;
    case 7:
      game.Advance((arg + 1u) * 10u);
      break;
    case 8:
      game.Advance(in.Word());
      break;
    case 9:  // just before the clock wraps
      game.SetClock(0xFFFFFFFFu - arg * 16u);
      break;
    case 10:
      if (!slot.live) break;
      slot.siren = (arg & 1) != 0;
      game.SetSiren(vehicle, slot.siren);
      break;
    case 11: {
      if (!slot.live) break;
      const float healths[] = {1000.0f, 0.0f, -0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
      slot.health = healths[arg % 8];
      game.SetHealth(vehicle, slot.health);
      break;
    }
    case 12: {
      if (arg >= 12) {  // the player is there or not (between games, say)
        w.playerExists = (arg & 1) != 0;
        game.SetPlayerExists(w.playerExists);
        break;
      }
      if (!slot.live) break;
      const int who = arg % 3;
      game.SetDriver(vehicle, who == 0 ? game.Player() : who == 1 ? game.OtherActor() : nullptr);
      slot.playerDrives = who == 0 && w.playerExists;
      break;
    }
    case 13:
    case 14:  // a frame: every vehicle drawn in turn
      if ((op & 0x0F) == 13) game.Advance(16);
      for (std::uint32_t i = 0; i < kSlots; ++i) {
        if (w.slots[i].live) Render(w, i, false);
      }
      return;
    case 15:
      if (arg == 15) {
        Reload(w, in);
        return;
      }
      if (arg != 0) {
        game.Advance(arg * 100u);
        break;
      }
      // The host readies its pools again: every vehicle is gone without a destruction.
      game.CreatePools(kSlots);
      for (Slot& s : w.slots) s = Slot{};
      CheckUnchanged(w, "readying the pools");
      break;
  }
  // Only drawings (judged on their own) and destructions may change a material.
  CheckUnchanged(w, "a host step");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (world == nullptr) SetUpWorld();
  World& w = *world;
  Bytes in(data, size);
  Start start;
  if (size > 0 && data[0] == kStartMark) {
    in.Next();
    start = ReadStart(in);
  }
  ResetWorld(w, start);
  while (!in.Empty()) Step(w, in);
  return 0;
}
