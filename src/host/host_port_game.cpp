// The light code's host port over the game itself: its data and functions at
// their fixed addresses. Every body is a read or a call the light code made
// directly before; built whole-program, they are inlined where they are used.
#include "host/host_game.hpp"
#include "host/host_port.hpp"
#include "host/os.hpp"

namespace host::port {

namespace {
constexpr std::uint16_t kKeyDownBit = 0x8000;
}

std::uint32_t TimeMs() { return HostTimeMs(); }

bool KeyDown(std::int32_t virtualKey) {
  return (static_cast<std::uint16_t>(os::KeyState(virtualKey)) & kKeyDownBit) != 0;
}

float VehicleHealth(const CVehicle* vehicle) { return host::VehicleHealth(vehicle); }

bool VehicleHostSiren(const CVehicle* vehicle) { return host::VehicleHostSiren(vehicle); }

bool VehicleHasDriver(const CVehicle* vehicle) { return VehicleDriver(vehicle) != nullptr; }

bool VehicleDrivenByPlayer(const CVehicle* vehicle) {
  const HostActor* player = HostFindPlayerActor(-1);
  return player != nullptr && VehicleDriver(vehicle) == player;
}

std::uint16_t VehicleModelIndex(const CVehicle* vehicle) { return host::VehicleModelIndex(vehicle); }

LightTextures ModelLightTextures(std::uint16_t modelIndex) {
  HostModelInfo* info = HostGetModelInfo(modelIndex);
  if (info == nullptr) return {};
  HostTextureDictionary* dictionary = TextureDictionaryAt(ModelInfoTextureDictionary(info));
  if (dictionary == nullptr) return {};
  return LightTextures{HostFindNamedTexture(dictionary, "vehiclespclights"),
                       HostFindNamedTexture(dictionary, "vehiclespclights_on")};
}

HostClump* VehicleClump(const CVehicle* vehicle) { return host::VehicleClump(vehicle); }

HostFrame* FindNode(HostClump* clump, const char* name) { return HostFindFrameByName(clump, name); }

void VisitNodeMaterials(HostFrame* node, MaterialCallback callback, void* data) {
  auto* head = FieldAddress<unsigned char>(node, layout::kFrameObjectList);
  for (auto* link = ReadField<unsigned char*>(head, 0); link != head; link = ReadField<unsigned char*>(link, 0)) {
    HostForAllMaterials(ReadField<HostGeometry*>(link, layout::kLinkGeometry), callback, data);
  }
}

std::uint32_t* MaterialTextureWord(HostMaterial* material) { return host::MaterialTextureWord(material); }

std::uint32_t* MaterialAmbientWord(HostMaterial* material) { return host::MaterialAmbientWord(material); }

std::uint32_t TextureWord(const HostTexture* texture) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(texture));
}

}  // namespace host::port
