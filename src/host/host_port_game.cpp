// The host port over the game itself: its data and functions at their fixed
// addresses. Every body is a read or a call the light code and the store made
// directly before; built whole-program, they are inlined where they are used.
#include "host/host_game.hpp"
#include "host/host_port.hpp"
#include "host/os.hpp"

namespace host::port {

namespace {

constexpr std::uint16_t kKeyDownBit = 0x8000;

// Pool elements lie kVehicleSize bytes apart. Multiplying by the inverse of
// the size's odd factor (modulo 2^32) and rotating its power of two away turns
// every multiple of the size into its exact quotient and every other offset,
// a negative one included, into a number above 2^32 / kVehicleSize: one
// multiply, one rotate and one comparison tell whether an address starts an
// element and which one. No pool reaches that many slots, since their storage
// alone would pass 4 GB.
constexpr std::uint32_t kOddFactor = layout::kVehicleSize >> __builtin_ctz(layout::kVehicleSize);
constexpr int kTwoPower = __builtin_ctz(layout::kVehicleSize);

constexpr std::uint32_t InverseModulo2To32(std::uint32_t odd) {
  std::uint32_t inverse = odd;  // right to 3 bits; each step doubles them
  for (int step = 0; step < 4; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}
constexpr std::uint32_t kInverse = InverseModulo2To32(kOddFactor);
static_assert(kOddFactor * kInverse == 1, "the inverse of the size's odd factor");

constexpr std::uint32_t ElementOf(std::uint32_t offset) {
  const std::uint32_t scaled = offset * kInverse;
  return kTwoPower == 0 ? scaled : (scaled >> kTwoPower) | (scaled << (32 - kTwoPower));
}
static_assert(ElementOf(0) == 0 && ElementOf(7 * layout::kVehicleSize) == 7, "multiples give their quotient");
static_assert(ElementOf(1) > 0xFFFFFFFFu / layout::kVehicleSize, "other offsets lie above every quotient");

}  // namespace

bool VehicleSlot(const CVehicle* vehicle, std::uint32_t slotCount, std::uint32_t& index) {
  void* pool = HostVehiclePool();
  if (pool == nullptr) return false;
  const auto first = ReadField<std::uintptr_t>(pool, layout::kPoolFirst);
  // Only the start of an element counts; anything else is not a pool vehicle.
  index = ElementOf(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(vehicle) - first));
  return index < slotCount;
}

std::uint32_t VehicleSlotCount() {
  void* pool = HostVehiclePool();
  return pool != nullptr ? ReadField<std::uint32_t>(pool, layout::kPoolSlotCount) : 0;
}

CVehicle* VehicleInSlot(std::uint32_t index) {
  void* pool = HostVehiclePool();
  if (pool == nullptr) return nullptr;
  const auto first = ReadField<std::uintptr_t>(pool, layout::kPoolFirst);
  return reinterpret_cast<CVehicle*>(first + index * layout::kVehicleSize);
}

std::uint32_t TimeMs() { return HostTimeMs(); }

bool KeyDown(std::int32_t virtualKey) {
  return (static_cast<std::uint16_t>(os::KeyState(virtualKey)) & kKeyDownBit) != 0;
}

float VehicleHealth(const CVehicle* vehicle) { return ReadVehicleHealth(vehicle); }

bool VehicleHostSiren(const CVehicle* vehicle) { return ReadVehicleHostSiren(vehicle); }

bool VehicleHasDriver(const CVehicle* vehicle) { return ReadVehicleDriver(vehicle) != nullptr; }

bool VehicleDrivenByPlayer(const CVehicle* vehicle) {
  const HostActor* player = HostFindPlayerActor(-1);
  return player != nullptr && ReadVehicleDriver(vehicle) == player;
}

std::uint16_t VehicleModelIndex(const CVehicle* vehicle) { return ReadVehicleModelIndex(vehicle); }

LightTextures ModelLightTextures(std::uint16_t modelIndex, const char* offName, const char* onName) {
  HostModelInfo* info = HostGetModelInfo(modelIndex);
  if (info == nullptr) return {};
  HostTextureDictionary* dictionary = TextureDictionaryAt(ModelInfoTextureDictionary(info));
  if (dictionary == nullptr) return {};
  return LightTextures{HostFindNamedTexture(dictionary, offName), HostFindNamedTexture(dictionary, onName)};
}

HostClump* VehicleClump(const CVehicle* vehicle) { return ReadVehicleClump(vehicle); }

HostFrame* FindNode(HostClump* clump, const char* name) { return HostFindFrameByName(clump, name); }

void VisitNodeMaterials(HostFrame* node, MaterialCallback callback, void* data) {
  auto* head = FieldAddress<unsigned char>(node, layout::kFrameObjectList);
  for (auto* link = ReadField<unsigned char*>(head, 0); link != head; link = ReadField<unsigned char*>(link, 0)) {
    HostForAllMaterials(ReadField<HostGeometry*>(link, layout::kLinkGeometry), callback, data);
  }
}

std::uint32_t* MaterialTextureWord(HostMaterial* material) { return MaterialTextureAddress(material); }

std::uint32_t* MaterialAmbientWord(HostMaterial* material) { return MaterialAmbientAddress(material); }

std::uint32_t TextureWord(const HostTexture* texture) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(texture));
}

}  // namespace host::port
