#pragma once
// A tiny fake of the host game. Its code and data stand at the host's fixed
// addresses: real call and jump instructions at the six event sites, jumps at
// the host function addresses, the vehicle pool, the clock and the texture
// dictionaries in the host's layouts. Tests drive it like the game would and
// read what the plugin did from its memory.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model_spec.hpp"

struct CVehicle;

namespace testhost {

enum class HostBuild : std::uint32_t { V1001 = 0x53EC8B55, V1002 = 0x16197BE9, Unknown = 0x12345678 };

// --- Host records, in the layouts the plugin reads ---

struct Texture {
  std::string name;
};

struct Material {  // +0 texture, +0xC ambient
  std::uint32_t texture;
  std::uint32_t colour;
  std::uint32_t unused;
  std::uint32_t ambient;
};
static_assert(sizeof(Material) == 16, "material layout");

struct Geometry {
  std::vector<Material*> materials;
};

struct Link {  // the geometry lies 16 bytes after the link
  Link* next;
  std::uint32_t unused[3];
  Geometry* geometry;
};

struct Frame {  // +0x90 head of the circular list of attached objects
  unsigned char unused[0x90];
  Link head;
  std::string name;
  std::vector<std::unique_ptr<Link>> links;
};

struct Clump {
  std::vector<Frame*> frames;
};

struct ModelInfo {  // +0xA texture dictionary index
  unsigned char unused[0xA];
  std::int16_t textureDictionary;
};

struct TextureDictionary {
  std::vector<Texture*> textures;
};

// A material as it stood when a vehicle was drawn.
struct MaterialState {
  const Material* material;
  std::string node;
  std::uint32_t texture;
  std::uint32_t ambient;
  bool litWhenMade;  // the model gave it the lit texture: it glows whatever the plugin does
};

struct Drawing {
  CVehicle* vehicle = nullptr;
  std::uint32_t onWord = 0;  // the drawn model's lit texture
  std::vector<MaterialState> materials;
  // Names of the nodes that the plugin lit: at least one material shows the
  // lit texture that was not made with it.
  std::set<std::string> LitNodes() const;
};

struct Model {
  int index = 0;
  Clump clump;
  std::vector<std::unique_ptr<Frame>> frames;
  std::vector<std::unique_ptr<Geometry>> geometries;
  std::vector<std::unique_ptr<Material>> materials;
  ModelInfo info{};
  TextureDictionary dictionary;
  Texture offTexture{"vehiclespclights"};
  Texture onTexture{"vehiclespclights_on"};
  Texture otherTexture{"body"};
  std::set<const Material*> litWhenMade;

  Frame* FindFrame(const std::string& name) const;
  std::uint32_t OffWord() const { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&offTexture)); }
  std::uint32_t OnWord() const { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&onTexture)); }
};

class Game {
 public:
  static constexpr int kPlayerIndex = 0;

  // Lays the host image out anew: version word, sites, host functions, data.
  explicit Game(HostBuild build = HostBuild::V1001);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  static Game& Current();

  // --- Models ---
  Model& DefineModel(int index, const ModelSpec& spec);
  // Makes node `to` use the first material of node `from` as well (one material on two nodes).
  void ShareMaterial(int model, const std::string& from, const std::string& to);
  // A model info whose texture-dictionary index is set by hand.
  void SetModelDictionaryIndex(int model, std::int16_t index);

  // --- Host events, raised through the real sites ---
  int CreatePools(std::uint32_t vehicleSlots = 8);
  CVehicle* CreateVehicle(std::uint32_t slot, int model);  // creation, then model set
  int SetModel(CVehicle* vehicle, int model);
  int DestroyVehicle(CVehicle* vehicle);
  Drawing Render(CVehicle* vehicle);               // through the call site
  Drawing RenderViaJump(CVehicle* vehicle);        // through the jumping host function
  int RawRender(CVehicle* vehicle);                // result of the host function itself

  // --- Host state ---
  void SetClock(std::uint32_t ms);
  void Advance(std::uint32_t ms);
  std::uint32_t Clock() const;
  void SetSiren(CVehicle* vehicle, bool on);
  void SetHealth(CVehicle* vehicle, float health);
  void SetDriver(CVehicle* vehicle, const void* actor);
  // Between games the host has no player actor: FindPlayerActor gives null.
  void SetPlayerExists(bool exists) { playerExists_ = exists; }
  const void* Player() const { return playerExists_ ? &player_ : nullptr; }
  const void* OtherActor() const { return &other_; }
  void PutPlayerIn(CVehicle* vehicle) { SetDriver(vehicle, Player()); }
  CVehicle* VehicleAt(std::uint32_t slot) const;
  Model* ModelOf(CVehicle* vehicle);
  Model* FindModel(int index);

  // --- Observing host memory ---
  // Bytes of every event site (6 each), to compare before and after.
  std::vector<std::uint8_t> SiteBytes() const;
  static const std::array<std::uintptr_t, 6>& Sites();
  // Texture and ambient words of every material of every model, as now.
  std::vector<std::uint32_t> MaterialWords() const;

  // --- Changing what the sites hold ---
  // Puts `bytes` at a site, as another module (or another build) would have.
  void WriteSite(std::uintptr_t site, const std::vector<std::uint8_t>& bytes);
  // The host step that a site originally leads to.
  std::uintptr_t HostStepOf(std::uintptr_t site) const;
  void SetBuild(HostBuild build);

  // How often each host step ran, and the last model index the model step got.
  struct StepCounts {
    int poolsReady = 0, created = 0, destroyed = 0, modelSet = 0, render = 0;
  } steps;
  int lastModelArgument = -1;
  // Every material's words as the host's destruction and model steps found them.
  std::vector<std::uint32_t> materialWordsAtDestruction;
  std::vector<std::uint32_t> materialWordsAtModelSet;

  // Results the host steps return, so that tests can see them come back.
  static constexpr int kPoolsResult = 0x5001;
  static constexpr int kCreatedResult = 0x5002;
  static constexpr int kDestroyedResult = 0x5003;
  static constexpr int kModelSetResult = 0x5004;
  static constexpr int kRenderResult = 0x5005;

  Drawing lastDrawing;
  // Off: the render step keeps no record of what it drew (for measuring the plugin alone).
  bool recordDrawings = true;

 private:
  friend struct HostSteps;
  void LayOutImage(HostBuild build);
  Drawing TakeDrawing(CVehicle* vehicle);

  struct PoolHeader {
    void* first;
    std::uint32_t unused;
    std::uint32_t slotCount;
  };
  struct DictionaryEntry {
    TextureDictionary* dictionary;
    std::uint32_t unused[2];
  };

  std::vector<unsigned char> vehicles_;
  PoolHeader vehiclePool_{};
  std::vector<DictionaryEntry> dictionaryEntries_;
  PoolHeader dictionaryPool_{};
  std::map<int, std::unique_ptr<Model>> models_;
  std::map<int, ModelInfo*> modelInfos_;
  unsigned char player_[16] = {};
  unsigned char other_[16] = {};
  bool playerExists_ = true;
};

}  // namespace testhost
