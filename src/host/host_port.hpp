#pragma once
// Everything the light code and the vehicle store ask of their host, and
// nothing more: a vehicle's slot in the pool, the clock, a key, a few facts of
// a vehicle, its model's two light textures, its nodes by name, a node's
// materials, and a material's texture and ambient words. The
// game's implementation (host_port_game.cpp) reads the host at its fixed
// addresses and is what the plugin links; the one in memory
// (host_port_memory.cpp, over a MemoryHost) runs the same light code over a
// model without the game, for the model checker. One seam chosen at link time,
// so that the plugin's drawing pays nothing for it.

#include <cstdint>

struct CVehicle;  // a host vehicle, only ever handled through this port

namespace host {

struct HostClump;
struct HostFrame;
struct HostMaterial;
struct HostTexture;

using MaterialCallback = HostMaterial* (*)(HostMaterial* material, void* data);

namespace port {

// The vehicle's slot in the host's vehicle pool, in `index`; false when the
// pool is absent or the vehicle is not one of its first `slotCount` elements.
// And how many slots the pool has (0 without one). The per-vehicle store
// keeps its records by slot.
bool VehicleSlot(const CVehicle* vehicle, std::uint32_t slotCount, std::uint32_t& index);
std::uint32_t VehicleSlotCount();
// The vehicle in slot `index` of the pool (below VehicleSlotCount()); null without a pool.
CVehicle* VehicleInSlot(std::uint32_t index);

// The host's clock in milliseconds; it wraps after 2^32.
std::uint32_t TimeMs();

// Whether the key of this virtual-key code is down.
bool KeyDown(std::int32_t virtualKey);

float VehicleHealth(const CVehicle* vehicle);
bool VehicleHostSiren(const CVehicle* vehicle);
// Somebody drives it: the player or anybody else.
bool VehicleHasDriver(const CVehicle* vehicle);
// The player drives it; false while there is no player.
bool VehicleDrivenByPlayer(const CVehicle* vehicle);
std::uint16_t VehicleModelIndex(const CVehicle* vehicle);

// The model's textures of these two names from its texture dictionary, each
// null when absent: the light code asks for its light and lit textures.
struct LightTextures {
  HostTexture* off = nullptr;
  HostTexture* on = nullptr;
};
LightTextures ModelLightTextures(std::uint16_t modelIndex, const char* offName, const char* onName);

// The vehicle's nodes, and the first one carrying exactly this name, or null.
HostClump* VehicleClump(const CVehicle* vehicle);
HostFrame* FindNode(HostClump* clump, const char* name);

// Calls `callback` for every material of every object attached to the node.
void VisitNodeMaterials(HostFrame* node, MaterialCallback callback, void* data);

// A material's words, as the host keeps them: the texture it shows and its
// ambient colour's bits.
std::uint32_t* MaterialTextureWord(HostMaterial* material);
std::uint32_t* MaterialAmbientWord(HostMaterial* material);
// What a material's texture word holds while it shows this texture.
std::uint32_t TextureWord(const HostTexture* texture);

}  // namespace port
}  // namespace host
