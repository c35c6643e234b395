/*
 * Plays the host for tests: it lays small pieces of x86 code and data at the host's fixed
 * addresses and enters the host's steps through them, so that hooks placed at the sites run as
 * well. The functions in HostSteps stand behind those sites; they count their calls, change the
 * vehicle's memory and take snapshots for the tests. They are static and reach the running Game
 * through Game::Current. A test creates the pools before it creates vehicles, and defines a model
 * before setting it on one.
 */
#include "game.hpp"

#include <cstring>
#include <stdexcept>

#include "host/events.hpp"
#include "host/host_game.hpp"
#include "platform.hpp"

// The host's steps are member functions of its own; here they are free
// functions with the same __thiscall convention.
#pragma GCC diagnostic ignored "-Wattributes"

namespace testhost {

namespace {

// The steps are entered from machine code that carries no Game pointer, so they find the game
// here.
Game* current = nullptr;

// With this convention the first argument travels in ecx and the others on the stack, where the
// called function removes them.
template <typename... Args>
using ThisCall = int(__attribute__((thiscall)) *)(Args...);

unsigned char* At(std::uintptr_t address) { return reinterpret_cast<unsigned char*>(address); }

std::uint32_t Word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Copied bytewise because the address need not be aligned: PutRel writes its word one byte after
// the opcode.
void PutWord(std::uintptr_t address, std::uint32_t value) { std::memcpy(At(address), &value, sizeof value); }

// The displacement counts from the end of the five-byte instruction: from 0x401000 to 0x401105 it
// is 0x100. A target further down wraps around, which the processor's own 32-bit addition undoes.
std::uint32_t Rel32(std::uintptr_t from, const void* to) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to) - (from + 5));
}

void PutRel(std::uintptr_t address, std::uint8_t opcode, const void* to) {
  At(address)[0] = opcode;
  PutWord(address + 1, Rel32(address, to));
}

// Start of the host function that holds the model-set site: it pushes its own
// stack argument again before the call at the site.
constexpr std::uintptr_t kModelSetFunction = host::site::kVehicleModelSet - 4;
// Start of the host function that ends in the jump to the render step.
constexpr std::uintptr_t kRenderJumpFunction = host::site::kVehicleRenderJump - 9;

}  // namespace

// --- The host's own functions and steps, with the host's conventions ---

struct HostSteps {
  static void* FindPlayerActor(std::int32_t) { return const_cast<void*>(Game::Current().Player()); }

  // The clump may be null, since setting an undefined model stores a null one in the vehicle.
  static Frame* FindFrameByName(Clump* clump, const char* name) {
    if (clump == nullptr) return nullptr;
    for (Frame* frame : clump->frames) {
      if (frame->name == name) return frame;
    }
    return nullptr;
  }

  // A callback that returns null ends the walk early; the geometry is returned either way.
  static Geometry* ForAllMaterials(Geometry* geometry, host::MaterialCallback callback, void* data) {
    for (Material* material : geometry->materials) {
      if (callback(reinterpret_cast<host::HostMaterial*>(material), data) == nullptr) break;
    }
    return geometry;
  }

  static ModelInfo* GetModelInfo(std::uint32_t index) {
    auto& infos = Game::Current().modelInfos_;
    auto it = infos.find(static_cast<int>(index));
    return it == infos.end() ? nullptr : it->second;
  }

  static Texture* FindNamedTexture(TextureDictionary* dictionary, const char* name) {
    for (Texture* texture : dictionary->textures) {
      if (texture->name == name) return texture;
    }
    return nullptr;
  }

  // The steps realign the stack on entry because the code at the sites does not promise the
  // alignment compiled code may expect. Each returns a fixed result, by which a caller can tell
  // whether it came back through the hooks unchanged.
  __attribute__((thiscall, force_align_arg_pointer)) static int PoolsReady(void*) {
    ++Game::Current().steps.poolsReady;
    return Game::kPoolsResult;
  }

  __attribute__((thiscall, force_align_arg_pointer)) static int VehicleCreated(CVehicle* vehicle) {
    ++Game::Current().steps.created;
    float health = 1000.0f;
    std::memcpy(reinterpret_cast<unsigned char*>(vehicle) + host::layout::kVehicleHealth, &health, sizeof health);
    return Game::kCreatedResult;
  }

  __attribute__((thiscall, force_align_arg_pointer)) static int VehicleDestroyed(CVehicle* vehicle) {
    ++Game::Current().steps.destroyed;
    // Taken inside the step, after the handlers that run before it, so it shows whether the
    // materials had been put back by then.
    Game::Current().materialWordsAtDestruction = Game::Current().MaterialWords();
    // The whole slot is cleared, so a later read of this vehicle finds model index 0 and null
    // pointers.
    std::memset(vehicle, 0, host::layout::kVehicleSize);
    return Game::kDestroyedResult;
  }

  __attribute__((thiscall, force_align_arg_pointer)) static int VehicleModelSet(CVehicle* vehicle, int model) {
    Game& game = Game::Current();
    ++game.steps.modelSet;
    game.materialWordsAtModelSet = game.MaterialWords();
    // The full argument is kept because the vehicle holds only its low 16 bits: 65937 would be
    // stored as 401.
    game.lastModelArgument = model;
    auto* bytes = reinterpret_cast<unsigned char*>(vehicle);
    const auto index = static_cast<std::uint16_t>(model);
    std::memcpy(bytes + host::layout::kVehicleModelIndex, &index, sizeof index);
    Model* found = game.FindModel(model);
    Clump* clump = found != nullptr ? &found->clump : nullptr;
    std::memcpy(bytes + host::layout::kVehicleClump, &clump, sizeof clump);
    return Game::kModelSetResult;
  }

  __attribute__((thiscall, force_align_arg_pointer)) static int VehicleRender(CVehicle* vehicle) {
    Game& game = Game::Current();
    ++game.steps.render;
    if (game.recordDrawings) game.lastDrawing = game.TakeDrawing(vehicle);
    return Game::kRenderResult;
  }
};

// --- Drawings ---

std::set<std::string> Drawing::LitNodes() const {
  std::set<std::string> lit;
  for (const MaterialState& state : materials) {
    // A material that showed the on texture from the start does not count, as nothing had to light
    // it. The set names a node once, however many of its materials are lit.
    if (state.texture == onWord && !state.litWhenMade) lit.insert(state.node);
  }
  return lit;
}

Frame* Model::FindFrame(const std::string& name) const {
  for (const auto& frame : frames) {
    if (frame->name == name) return frame.get();
  }
  return nullptr;
}

// --- The game ---

Game::Game(HostBuild build) {
  // Checked first, since everything after it writes to those fixed addresses.
  if (!PrepareHostImage()) throw std::runtime_error("the host image is not at its fixed addresses");
  current = this;
  dictionaryEntries_.resize(64);
  // The pool keeps a raw pointer into the vector, so the vector must not grow after this.
  dictionaryPool_.first = dictionaryEntries_.data();
  dictionaryPool_.slotCount = static_cast<std::uint32_t>(dictionaryEntries_.size());
  LayOutImage(build);
  SetKeyDown(0, false);
}

Game::~Game() {
  // A newer Game may have become the current one; it must stay so when an older one goes.
  if (current == this) current = nullptr;
}

Game& Game::Current() {
  if (current == nullptr) throw std::logic_error("no game is running");
  return *current;
}

void Game::LayOutImage(HostBuild build) {
  // Clears what an earlier Game or a hook left in this range, so the sites and tables below start
  // afresh.
  std::memset(At(0x401000), 0, 0xD10000 - 0x401000);
  SetBuild(build);

  // A plain jump leaves the caller's arguments and return address as they are, so the function
  // behind it returns straight to the caller.
  PutRel(host::address::kFindPlayerActor, 0xE9, host::CodeAddress(&HostSteps::FindPlayerActor));
  PutRel(host::address::kFindFrameByName, 0xE9, host::CodeAddress(&HostSteps::FindFrameByName));
  PutRel(host::address::kForAllMaterials, 0xE9, host::CodeAddress(&HostSteps::ForAllMaterials));
  PutRel(host::address::kGetModelInfo, 0xE9, host::CodeAddress(&HostSteps::GetModelInfo));
  PutRel(host::address::kFindNamedTexture, 0xE9, host::CodeAddress(&HostSteps::FindNamedTexture));

  // Each site sits in a small host function of its own that the game calls.
  auto callThenReturn = [](std::uintptr_t site, const void* step) {
    // Five bytes of call and one of return make the six bytes per site that SiteBytes reads.
    PutRel(site, 0xE8, step);
    At(site)[5] = 0xC3;  // ret
  };
  callThenReturn(host::site::kPoolsReady, host::CodeAddress(&HostSteps::PoolsReady));
  callThenReturn(host::site::kVehicleCreated, host::CodeAddress(&HostSteps::VehicleCreated));
  callThenReturn(host::site::kVehicleDestroyed, host::CodeAddress(&HostSteps::VehicleDestroyed));
  callThenReturn(host::site::kVehicleRenderCall, host::CodeAddress(&HostSteps::VehicleRender));

  // On entry esp points at the return address and the model number lies just above it. These four
  // bytes push a second copy, which the step removes on its return; the ret 4 after the call then
  // removes the first.
  const std::uint8_t pushArgument[] = {0xFF, 0x74, 0x24, 0x04};  // push dword [esp+4]
  std::memcpy(At(kModelSetFunction), pushArgument, sizeof pushArgument);
  PutRel(host::site::kVehicleModelSet, 0xE8, host::CodeAddress(&HostSteps::VehicleModelSet));
  const std::uint8_t returnPopping4[] = {0xC2, 0x04, 0x00};  // ret 4
  std::memcpy(At(host::site::kVehicleModelSet + 5), returnPopping4, sizeof returnPopping4);

  // Nine one-byte no-ops run on into the jump at the site, which lies nine bytes after the
  // function's start.
  std::memset(At(kRenderJumpFunction), 0x90, 9);  // the jumping function's own work
  PutRel(host::site::kVehicleRenderJump, 0xE9, host::CodeAddress(&HostSteps::VehicleRender));

  // The pool pointer stays null until CreatePools has run.
  PutWord(host::address::kVehiclePool, 0);
  PutWord(host::address::kTimeMs, 0);
  PutWord(host::address::kTextureDictionaryPool, Word(&dictionaryPool_));
}

void Game::SetBuild(HostBuild build) { PutWord(host::address::kVersionWord, static_cast<std::uint32_t>(build)); }

const std::array<std::uintptr_t, 6>& Game::Sites() {
  static const std::array<std::uintptr_t, 6> sites{host::site::kPoolsReady,       host::site::kVehicleCreated,
                                                   host::site::kVehicleDestroyed, host::site::kVehicleModelSet,
                                                   host::site::kVehicleRenderCall, host::site::kVehicleRenderJump};
  return sites;
}

std::vector<std::uint8_t> Game::SiteBytes() const {
  std::vector<std::uint8_t> bytes;
  // The bytes follow the order of Sites, so two snapshots can be compared directly.
  for (std::uintptr_t site : Sites()) bytes.insert(bytes.end(), At(site), At(site) + 6);
  return bytes;
}

void Game::WriteSite(std::uintptr_t site, const std::vector<std::uint8_t>& bytes) {
  std::memcpy(At(site), bytes.data(), bytes.size());
}

std::uintptr_t Game::HostStepOf(std::uintptr_t site) const {
  if (site == host::site::kPoolsReady) return reinterpret_cast<std::uintptr_t>(&HostSteps::PoolsReady);
  if (site == host::site::kVehicleCreated) return reinterpret_cast<std::uintptr_t>(&HostSteps::VehicleCreated);
  if (site == host::site::kVehicleDestroyed) return reinterpret_cast<std::uintptr_t>(&HostSteps::VehicleDestroyed);
  if (site == host::site::kVehicleModelSet) return reinterpret_cast<std::uintptr_t>(&HostSteps::VehicleModelSet);
  // The two remaining sites, the render call and the render jump, share this step.
  return reinterpret_cast<std::uintptr_t>(&HostSteps::VehicleRender);
}

// The model owns its frames, links, geometries and materials through unique_ptr, while the
// host-style lists hold raw pointers. Those stay valid when ownership moves into the vectors,
// because the objects themselves do not move.
Model& Game::DefineModel(int index, const ModelSpec& spec) {
  auto model = std::make_unique<Model>();
  Model& m = *model;
  m.index = index;
  for (const NodeSpec& node : spec.nodes) {
    auto frame = std::make_unique<Frame>();
    frame->name = node.name;
    // The links form a ring that starts and ends at the frame's head. A node without geometries
    // has a head that points to itself, so a walk over it ends at once.
    Link* tail = &frame->head;
    for (const auto& materials : node.geometries) {
      auto geometry = std::make_unique<Geometry>();
      for (Shows shows : materials) {
        auto material = std::make_unique<Material>();
        const Texture* texture = shows == Shows::OffTexture  ? &m.offTexture
                                 : shows == Shows::OnTexture ? &m.onTexture
                                                             : &m.otherTexture;
        material->texture = Word(texture);
        material->ambient = 0x3F800000;  // 1.0
        // Remembered so that LitNodes can leave these materials out.
        if (shows == Shows::OnTexture) m.litWhenMade.insert(material.get());
        geometry->materials.push_back(material.get());
        m.materials.push_back(std::move(material));
      }
      auto link = std::make_unique<Link>();
      link->geometry = geometry.get();
      tail->next = link.get();
      tail = link.get();
      frame->links.push_back(std::move(link));
      m.geometries.push_back(std::move(geometry));
    }
    tail->next = &frame->head;
    m.clump.frames.push_back(frame.get());
    m.frames.push_back(std::move(frame));
  }
  // A texture left out here still exists in the model and its materials may show it, but a search
  // by name does not find it.
  if (spec.offTexture) m.dictionary.textures.push_back(&m.offTexture);
  m.dictionary.textures.push_back(&m.otherTexture);
  if (spec.onTexture) m.dictionary.textures.push_back(&m.onTexture);

  // Each model gets a dictionary slot of its own.
  const auto slot = static_cast<std::int16_t>(models_.size() + 1);
  // The first model takes slot 1, and at() throws once the slot number reaches 64.
  dictionaryEntries_.at(static_cast<std::size_t>(slot)).dictionary = &m.dictionary;
  m.info.textureDictionary = slot;
  modelInfos_[index] = &m.info;
  models_[index] = std::move(model);
  return m;
}

// Puts the first material of one node's first geometry into the other's first geometry as well.
// Both nodes must exist and have a geometry, and the source geometry must hold a material.
// TakeDrawing then lists the material under both nodes, while MaterialWords still counts it once.
void Game::ShareMaterial(int model, const std::string& from, const std::string& to) {
  Model& m = *models_.at(model);
  Frame* source = m.FindFrame(from);
  Frame* target = m.FindFrame(to);
  target->head.next->geometry->materials.push_back(source->head.next->geometry->materials.front());
}

void Game::SetModelDictionaryIndex(int model, std::int16_t index) { models_.at(model)->info.textureDictionary = index; }

int Game::CreatePools(std::uint32_t vehicleSlots) {
  // Zero-fills every slot and may move the storage, so vehicle pointers taken earlier must not be
  // used afterwards.
  vehicles_.assign(static_cast<std::size_t>(vehicleSlots) * host::layout::kVehicleSize, 0);
  vehiclePool_.first = vehicles_.data();
  vehiclePool_.slotCount = vehicleSlots;
  // Must precede the call below, whose handlers size their stores from the pool.
  PutWord(host::address::kVehiclePool, Word(&vehiclePool_));
  return reinterpret_cast<ThisCall<void*>>(host::site::kPoolsReady)(nullptr);
}

CVehicle* Game::VehicleAt(std::uint32_t slot) const {
  return reinterpret_cast<CVehicle*>(const_cast<unsigned char*>(vehicles_.data()) +
                                     static_cast<std::size_t>(slot) * host::layout::kVehicleSize);
}

CVehicle* Game::CreateVehicle(std::uint32_t slot, int model) {
  CVehicle* vehicle = VehicleAt(slot);
  // Creation goes first, so a vehicle's block exists by the time the model-set handlers look it
  // up.
  reinterpret_cast<ThisCall<CVehicle*>>(host::site::kVehicleCreated)(vehicle);
  SetModel(vehicle, model);
  return vehicle;
}

int Game::SetModel(CVehicle* vehicle, int model) {
  // Enters ahead of the site, so that the model number is pushed again as the step expects.
  return reinterpret_cast<ThisCall<CVehicle*, int>>(kModelSetFunction)(vehicle, model);
}

int Game::DestroyVehicle(CVehicle* vehicle) {
  return reinterpret_cast<ThisCall<CVehicle*>>(host::site::kVehicleDestroyed)(vehicle);
}

int Game::RawRender(CVehicle* vehicle) {
  return reinterpret_cast<ThisCall<CVehicle*>>(host::site::kVehicleRenderCall)(vehicle);
}

Drawing Game::Render(CVehicle* vehicle) {
  // Emptied first, so a drawing that is not recorded comes back empty and not as the previous one.
  lastDrawing = Drawing{};
  RawRender(vehicle);
  return lastDrawing;
}

Drawing Game::RenderViaJump(CVehicle* vehicle) {
  lastDrawing = Drawing{};
  reinterpret_cast<ThisCall<CVehicle*>>(kRenderJumpFunction)(vehicle);
  return lastDrawing;
}

// The render step calls this while the vehicle is being drawn, so it records the materials as the
// handlers before that step left them. A vehicle whose model is not defined gives a drawing with
// no materials.
Drawing Game::TakeDrawing(CVehicle* vehicle) {
  Drawing drawing;
  drawing.vehicle = vehicle;
  Model* model = ModelOf(vehicle);
  if (model == nullptr) return drawing;
  drawing.onWord = model->OnWord();
  for (const auto& frame : model->frames) {
    for (const Link* link = frame->head.next; link != &frame->head; link = link->next) {
      for (const Material* material : link->geometry->materials) {
        drawing.materials.push_back(MaterialState{material, frame->name, material->texture, material->ambient,
                                                  model->litWhenMade.count(material) > 0});
      }
    }
  }
  return drawing;
}

Model* Game::FindModel(int index) {
  auto it = models_.find(index);
  return it == models_.end() ? nullptr : it->second.get();
}

Model* Game::ModelOf(CVehicle* vehicle) {
  return FindModel(host::ReadField<std::uint16_t>(vehicle, host::layout::kVehicleModelIndex));
}

void Game::SetClock(std::uint32_t ms) { PutWord(host::address::kTimeMs, ms); }
// The clock is a 32-bit count that wraps: 0xFFFFFFF0 advanced by 0x20 becomes 0x10.
void Game::Advance(std::uint32_t ms) { SetClock(Clock() + ms); }
std::uint32_t Game::Clock() const { return host::ReadField<std::uint32_t>(At(host::address::kTimeMs), 0); }

void Game::SetSiren(CVehicle* vehicle, bool on) {
  // Only the top bit changes: 0x05 becomes 0x85 when switched on, and 0x05 again when switched
  // off.
  auto* flags = reinterpret_cast<unsigned char*>(vehicle) + host::layout::kVehicleSirenFlags;
  *flags = static_cast<unsigned char>(on ? (*flags | 0x80) : (*flags & 0x7F));
}

void Game::SetHealth(CVehicle* vehicle, float health) {
  std::memcpy(reinterpret_cast<unsigned char*>(vehicle) + host::layout::kVehicleHealth, &health, sizeof health);
}

void Game::SetDriver(CVehicle* vehicle, const void* actor) {
  // Stores the pointer itself, not what it points to.
  std::memcpy(reinterpret_cast<unsigned char*>(vehicle) + host::layout::kVehicleDriver, &actor, sizeof actor);
}

// Gives two words for each material, texture and then ambient. The order holds while no model is
// added, so equal lists mean that no material has changed.
std::vector<std::uint32_t> Game::MaterialWords() const {
  std::vector<std::uint32_t> words;
  for (const auto& entry : models_) {
    for (const auto& material : entry.second->materials) {
      words.push_back(material->texture);
      words.push_back(material->ambient);
    }
  }
  return words;
}

}  // namespace testhost
