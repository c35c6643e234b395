// The light code's host port over a MemoryHost, and the MemoryHost itself.
#include <cstring>
#include <string_view>

#include "memory_host/memory_host.hpp"

#include "lights/light_phases.hpp"

namespace host {

namespace {

// The port's functions take no host argument, so they reach the host through this pointer. It does
// not own the host.
MemoryHost* current = nullptr;

// Does not test for null: a MemoryHost must be alive before any port function that goes through
// here is called.
MemoryHost& Host() { return *current; }

// Texture words of a model: distinct per model and texture, never zero.
std::uint32_t WordOf(std::uint16_t model, testhost::Shows texture) {
  // The low two bits hold the texture's value plus one, which keeps the word above zero even for
  // model 0; the model's number sits above them. Model 400 with a texture of value 0 gives 1600 +
  // 1 = 1601. Words stay distinct only while the texture's value is at most 2.
  return (static_cast<std::uint32_t>(model) << 2) | (static_cast<std::uint32_t>(texture) + 1);
}

}  // namespace

MemoryHost::MemoryHost() { current = this; }

MemoryHost::~MemoryHost() {
  // Only the current host clears the pointer, so the end of an earlier host does not disconnect a
  // later one.
  if (current == this) current = nullptr;
}

MemoryHost* MemoryHost::Current() { return current; }

void MemoryHost::DefineModel(std::uint16_t index, const testhost::ModelSpec& spec) {
  Model& model = models_[index];
  // Starting from an empty model drops the nodes of an earlier definition, so node and material
  // pointers taken from it are no longer valid.
  model = Model{};
  model.off.word = WordOf(index, testhost::Shows::OffTexture);
  model.on.word = WordOf(index, testhost::Shows::OnTexture);
  // Both words are set in any case; these flags decide whether ModelLightTextures hands the
  // textures out.
  model.hasOff = spec.offTexture;
  model.hasOn = spec.onTexture;
  for (const testhost::NodeSpec& node : spec.nodes) {
    auto frame = std::make_unique<HostFrame>();
    frame->name = node.name;
    for (const auto& object : node.geometries) {
      frame->objects.emplace_back();
      for (testhost::Shows shows : object) {
        auto material = std::make_unique<HostMaterial>();
        // The word is built as for the model's own textures, so a material's texture can be
        // recognised later by comparing words.
        material->texture = WordOf(index, shows);
        material->litWhenMade = shows == testhost::Shows::OnTexture;
        frame->objects.back().push_back(std::move(material));
      }
    }
    model.clump.frames.push_back(std::move(frame));
  }
}

CVehicle* MemoryHost::CreateVehicle(std::uint16_t model) {
  // Each vehicle is allocated on its own, so the pointer returned stays valid when the list grows.
  vehicles_.push_back(std::make_unique<Vehicle>());
  vehicles_.back()->model = model;
  // What callers hold as a CVehicle is really a Vehicle record of this host. Of and the setters
  // cast it back unchecked, so they must be given only pointers that came from here.
  return reinterpret_cast<CVehicle*>(vehicles_.back().get());
}

const MemoryHost::Vehicle& MemoryHost::Of(const CVehicle* vehicle) {
  return *reinterpret_cast<const Vehicle*>(vehicle);
}

CVehicle* MemoryHost::VehicleInSlot(std::uint32_t index) const {
  // The index must be below SlotCount.
  return reinterpret_cast<CVehicle*>(vehicles_[index].get());
}

bool MemoryHost::SlotOf(const CVehicle* vehicle, std::uint32_t& index) const {
  for (std::size_t i = 0; i < vehicles_.size(); ++i) {
    // Only addresses are compared, so a null or foreign pointer is never read; it gives false and
    // leaves index as it was.
    if (reinterpret_cast<const CVehicle*>(vehicles_[i].get()) == vehicle) {
      index = static_cast<std::uint32_t>(i);
      return true;
    }
  }
  return false;
}

// Only the number changes. Nodes and materials belong to the model, so node pointers found for the
// former model do not carry over.
void MemoryHost::SetModel(CVehicle* vehicle, std::uint16_t model) { reinterpret_cast<Vehicle*>(vehicle)->model = model; }
void MemoryHost::SetSiren(CVehicle* vehicle, bool on) { reinterpret_cast<Vehicle*>(vehicle)->siren = on; }
void MemoryHost::SetHealth(CVehicle* vehicle, float health) { reinterpret_cast<Vehicle*>(vehicle)->health = health; }
void MemoryHost::SetDriver(CVehicle* vehicle, Driver driver) { reinterpret_cast<Vehicle*>(vehicle)->driver = driver; }

void MemoryHost::SetKeyDown(std::int32_t virtualKey, bool down) {
  if (down) {
    keysDown_.insert(virtualKey);
  } else {
    keysDown_.erase(virtualKey);
  }
}

MemoryHost::Model* MemoryHost::FindModel(std::uint16_t index) {
  // A plain lookup, because indexing the map would create an empty model for an unknown number.
  const auto found = models_.find(index);
  return found != models_.end() ? &found->second : nullptr;
}

const HostFrame* MemoryHost::FindNode(const CVehicle* vehicle, const std::string& name) const {
  const auto model = models_.find(Of(vehicle).model);
  if (model == models_.end()) return nullptr;
  for (const auto& frame : model->second.clump.frames) {
    if (frame->name == name) return frame.get();
  }
  return nullptr;
}

bool MemoryHost::ShowsLit(const CVehicle* vehicle, const HostFrame* node) const {
  const auto model = models_.find(Of(vehicle).model);
  if (model == models_.end() || node == nullptr) return false;
  for (const auto& object : node->objects) {
    for (const auto& material : object) {
      // The node must come from the vehicle's present model, since its materials are compared with
      // that model's lit word.
      if (material->texture == model->second.on.word && !material->litWhenMade) return true;
    }
  }
  return false;
}

std::vector<std::string> MemoryHost::LitNodes(const CVehicle* vehicle) const {
  std::vector<std::string> lit;
  const auto model = models_.find(Of(vehicle).model);
  if (model == models_.end()) return lit;
  for (const auto& frame : model->second.clump.frames) {
    bool shows = false;
    for (const auto& object : frame->objects) {
      for (const auto& material : object) {
        // The same test as in ShowsLit, made for every node of the model.
        shows = shows || (material->texture == model->second.on.word && !material->litWhenMade);
      }
    }
    if (shows) lit.push_back(frame->name);
  }
  return lit;
}

namespace port {

bool VehicleSlot(const CVehicle* vehicle, std::uint32_t slotCount, std::uint32_t& index) {
  // SlotOf may already have written index when the slot count refuses it, so index means something
  // only when the answer is true. The third vehicle made has slot 2 and is refused for a count of
  // 2.
  return Host().SlotOf(vehicle, index) && index < slotCount;
}

std::uint32_t VehicleSlotCount() { return Host().SlotCount(); }

CVehicle* VehicleInSlot(std::uint32_t index) { return Host().VehicleInSlot(index); }

// Time is whatever was last stored in clock; nothing in the host advances it.
std::uint32_t TimeMs() { return Host().clock; }

bool KeyDown(std::int32_t virtualKey) { return Host().KeyIsDown(virtualKey); }

float VehicleHealth(const CVehicle* vehicle) { return MemoryHost::Of(vehicle).health; }

bool VehicleHostSiren(const CVehicle* vehicle) { return MemoryHost::Of(vehicle).siren; }

// Both the player and somebody else count as a driver; VehicleDrivenByPlayer tells them apart.
bool VehicleHasDriver(const CVehicle* vehicle) { return MemoryHost::Of(vehicle).driver != MemoryHost::Driver::Nobody; }

bool VehicleDrivenByPlayer(const CVehicle* vehicle) {
  return MemoryHost::Of(vehicle).driver == MemoryHost::Driver::Player;
}

std::uint16_t VehicleModelIndex(const CVehicle* vehicle) { return MemoryHost::Of(vehicle).model; }

LightTextures ModelLightTextures(std::uint16_t modelIndex, const char* offName, const char* onName) {
  MemoryHost::Model* model = Host().FindModel(modelIndex);
  if (model == nullptr) return {};
  // A model's dictionary in memory holds at most the two light textures.
  const bool off = model->hasOff && std::strcmp(offName, lights::kLightTexture) == 0;
  // A texture is handed out only if the model was defined with it and the name asked for matches
  // exactly; otherwise its pointer is null. The two are decided separately, so a model may give
  // just one.
  const bool on = model->hasOn && std::strcmp(onName, lights::kLitTexture) == 0;
  return LightTextures{off ? &model->off : nullptr, on ? &model->on : nullptr};
}

HostClump* VehicleClump(const CVehicle* vehicle) {
  MemoryHost::Model* model = Host().FindModel(MemoryHost::Of(vehicle).model);
  // The clump is the model's, not a copy for the vehicle: vehicles of one model share their
  // materials, so a light set through one shows on all of them. An undefined model gives null.
  return model != nullptr ? &model->clump : nullptr;
}

HostFrame* FindNode(HostClump* clump, const char* name) {
  // Lets the result of VehicleClump be passed straight in, even for an undefined model.
  if (clump == nullptr) return nullptr;
  // Measured once, compared by length first: the light code looks nodes up
  // at every drawing.
  const std::string_view wanted(name);
  for (const auto& frame : clump->frames) {
    if (frame->name == wanted) return frame.get();
  }
  return nullptr;
}

// Unlike the clump in FindNode, the node must not be null.
void VisitNodeMaterials(HostFrame* node, MaterialCallback callback, void* data) {
  for (const auto& object : node->objects) {
    // As the host's walk does, a callback that answers null ends this object's walk.
    for (const auto& material : object) {
      if (callback(material.get(), data) == nullptr) break;
    }
  }
}

// Hands out the address, so the caller changes the texture by writing through it, and LitNodes and
// ShowsLit see the new word at their next call.
std::uint32_t* MaterialTextureWord(HostMaterial* material) { return &material->texture; }
// Writing the ambient word does not affect LitNodes or ShowsLit, which judge by the texture alone.
std::uint32_t* MaterialAmbientWord(HostMaterial* material) { return &material->ambient; }
std::uint32_t TextureWord(const HostTexture* texture) { return texture->word; }

}  // namespace port
}  // namespace host
