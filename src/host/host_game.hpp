#pragma once
// What the plugin needs of the host game: its functions, data and record
// layouts at their fixed addresses. The event sites are in host/events.hpp.

#include <cstdint>
#include <cstring>

#include "host/host_port.hpp"

namespace host {

// The records the port names are declared there.
struct HostActor;
struct HostGeometry;
struct HostTextureDictionary;
struct HostModelInfo;

// Fixed addresses of the host's code and data. The hook sites and the version
// words are relocated against the main module's base; these are used as they are.
namespace address {
constexpr std::uintptr_t kFindPlayerActor = 0x56E210;
constexpr std::uintptr_t kFindFrameByName = 0x4C5400;
constexpr std::uintptr_t kForAllMaterials = 0x74C790;
constexpr std::uintptr_t kGetModelInfo = 0x403DA0;
constexpr std::uintptr_t kFindNamedTexture = 0x7F39F0;
constexpr std::uintptr_t kVehiclePool = 0xB74494;
constexpr std::uintptr_t kTimeMs = 0xB7CB84;
constexpr std::uintptr_t kTextureDictionaryPool = 0xC8800C;
constexpr std::uintptr_t kVersionWord = 0x401000;
constexpr std::uintptr_t kImageBase = 0x400000;
}  // namespace address

// Layouts of host records, as byte offsets.
namespace layout {
constexpr std::uint32_t kPoolFirst = 0x0;
constexpr std::uint32_t kPoolSlotCount = 0x8;
constexpr std::uint32_t kVehicleSize = 2584;
constexpr std::uint32_t kTextureDictionaryEntrySize = 12;
constexpr std::uint32_t kVehicleClump = 0x18;
constexpr std::uint32_t kVehicleModelIndex = 0x22;
constexpr std::uint32_t kVehicleSirenFlags = 0x42D;
constexpr std::uint8_t kSirenFlagBit = 0x80;
constexpr std::uint32_t kVehicleDriver = 0x460;
constexpr std::uint32_t kVehicleHealth = 0x4C0;
constexpr std::uint32_t kModelInfoTextureDictionary = 0xA;
constexpr std::uint32_t kFrameObjectList = 0x90;
constexpr std::uint32_t kLinkGeometry = 0x10;
constexpr std::uint32_t kMaterialTexture = 0x0;
constexpr std::uint32_t kMaterialAmbient = 0xC;
}  // namespace layout

// Reads a field of a host record without aliasing assumptions.
template <typename T>
T ReadField(const void* record, std::uint32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

template <typename T>
T* FieldAddress(void* record, std::uint32_t offset) {
  return reinterpret_cast<T*>(static_cast<unsigned char*>(record) + offset);
}

// --- Host functions (cdecl: arguments on the stack, removed by the caller) ---

inline HostActor* HostFindPlayerActor(std::int32_t playerIndex) {
  using Fn = HostActor* (*)(std::int32_t);
  return reinterpret_cast<Fn>(address::kFindPlayerActor)(playerIndex);
}

inline HostFrame* HostFindFrameByName(HostClump* clump, const char* name) {
  using Fn = HostFrame* (*)(HostClump*, const char*);
  return reinterpret_cast<Fn>(address::kFindFrameByName)(clump, name);
}

inline void HostForAllMaterials(HostGeometry* geometry, MaterialCallback callback, void* data) {
  using Fn = void* (*)(HostGeometry*, MaterialCallback, void*);
  reinterpret_cast<Fn>(address::kForAllMaterials)(geometry, callback, data);
}

inline HostModelInfo* HostGetModelInfo(std::uint32_t modelIndex) {
  using Fn = HostModelInfo* (*)(std::uint32_t);
  return reinterpret_cast<Fn>(address::kGetModelInfo)(modelIndex);
}

inline HostTexture* HostFindNamedTexture(HostTextureDictionary* dictionary, const char* name) {
  using Fn = HostTexture* (*)(HostTextureDictionary*, const char*);
  return reinterpret_cast<Fn>(address::kFindNamedTexture)(dictionary, name);
}

// --- Host data, read at each use ---

inline std::uint32_t HostTimeMs() {
  return *reinterpret_cast<volatile const std::uint32_t*>(address::kTimeMs);
}

inline void* HostVehiclePool() {
  return *reinterpret_cast<void* volatile const*>(address::kVehiclePool);
}

inline void* HostTextureDictionaryPool() {
  return *reinterpret_cast<void* volatile const*>(address::kTextureDictionaryPool);
}

// --- Vehicle fields, read where the host keeps them (the port's answers are built on these) ---

inline HostClump* ReadVehicleClump(const CVehicle* vehicle) {
  return ReadField<HostClump*>(vehicle, layout::kVehicleClump);
}
inline std::uint16_t ReadVehicleModelIndex(const CVehicle* vehicle) {
  return ReadField<std::uint16_t>(vehicle, layout::kVehicleModelIndex);
}
inline bool ReadVehicleHostSiren(const CVehicle* vehicle) {
  return (ReadField<std::uint8_t>(vehicle, layout::kVehicleSirenFlags) & layout::kSirenFlagBit) != 0;
}
inline HostActor* ReadVehicleDriver(const CVehicle* vehicle) {
  return ReadField<HostActor*>(vehicle, layout::kVehicleDriver);
}
inline float ReadVehicleHealth(const CVehicle* vehicle) {
  return ReadField<float>(vehicle, layout::kVehicleHealth);
}

// --- Model info, texture dictionaries, frames, materials ---

inline std::int16_t ModelInfoTextureDictionary(const HostModelInfo* info) {
  return ReadField<std::int16_t>(info, layout::kModelInfoTextureDictionary);
}

// Entry `index` of the texture-dictionary pool, or null when the pool is absent
// or the index lies outside its slots.
HostTextureDictionary* TextureDictionaryAt(std::int32_t index);

inline std::uint32_t* MaterialTextureAddress(HostMaterial* material) {
  return FieldAddress<std::uint32_t>(material, layout::kMaterialTexture);
}
inline std::uint32_t* MaterialAmbientAddress(HostMaterial* material) {
  return FieldAddress<std::uint32_t>(material, layout::kMaterialAmbient);
}

// --- Version of the host executable ---

// Build code of the running host: 1001 or 1002 for the builds the plugin
// hooks, 0 for any other.
int HostVersionCode();

// A host address moved by the difference between the host's preferred base and
// where its main module really lies.
std::uintptr_t RelocateHostAddress(std::uintptr_t address);

}  // namespace host
