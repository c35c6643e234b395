#pragma once
// The tools' host, kept in memory: models made of named nodes whose objects
// carry materials, vehicles of those models, a clock and a keyboard. The
// light code's port (host_port_memory.cpp) reads the one MemoryHost alive, so
// that the plugin's own light code runs over a model without the game: the
// verdict, the simulated drive and the checker page are built on it. Not for
// the plugin itself.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host_port.hpp"
#include "testhost/model_spec.hpp"

namespace host {

// The host's records as the port hands them out; only host_port_memory.cpp
// and MemoryHost look inside.
struct HostMaterial {
  std::uint32_t texture = 0;
  std::uint32_t ambient = 0;
  bool litWhenMade = false;  // showed the lit texture before the plugin touched it
};
struct HostTexture {
  std::uint32_t word = 0;
};
struct HostFrame {
  std::string name;
  std::vector<std::vector<std::unique_ptr<HostMaterial>>> objects;  // each object's materials
};
struct HostClump {
  std::vector<std::unique_ptr<HostFrame>> frames;
};

class MemoryHost {
 public:
  enum class Driver { Nobody, Player, Somebody };

  // The new host is the one the port reads until it is destroyed; one at a time.
  MemoryHost();
  ~MemoryHost();
  MemoryHost(const MemoryHost&) = delete;
  MemoryHost& operator=(const MemoryHost&) = delete;

  // The host that the port reads; null when there is none.
  static MemoryHost* Current();

  // A model by its number; defining a number again replaces it.
  void DefineModel(std::uint16_t index, const testhost::ModelSpec& model);
  // A vehicle of a defined model, healthy, driven by nobody.
  CVehicle* CreateVehicle(std::uint16_t model);

  // The host gives the vehicle another model, defined or not.
  void SetModel(CVehicle* vehicle, std::uint16_t model);
  void SetSiren(CVehicle* vehicle, bool on);
  void SetHealth(CVehicle* vehicle, float health);
  void SetDriver(CVehicle* vehicle, Driver driver);
  void SetKeyDown(std::int32_t virtualKey, bool down);
  std::uint32_t clock = 0;

  // The vehicle's nodes that the plugin lit: some material shows the lit
  // texture now that did not when the model was made. In the model's node
  // order. A material made with the lit texture glows whatever the plugin
  // does, so it never counts.
  std::vector<std::string> LitNodes(const CVehicle* vehicle) const;
  // The same for one node, found once (the first so named, as the light code
  // finds it) and asked about at every drawing without a name compared.
  const HostFrame* FindNode(const CVehicle* vehicle, const std::string& name) const;
  bool ShowsLit(const CVehicle* vehicle, const HostFrame* node) const;

  // What the port asks.
  struct Vehicle {
    std::uint16_t model = 0;
    float health = 1000.0f;
    bool siren = false;
    Driver driver = Driver::Nobody;
  };
  struct Model {
    HostClump clump;
    HostTexture off, on;
    bool hasOff = false, hasOn = false;
  };
  static const Vehicle& Of(const CVehicle* vehicle);
  // Vehicles take slots in the order they were made.
  bool SlotOf(const CVehicle* vehicle, std::uint32_t& index) const;
  std::uint32_t SlotCount() const { return static_cast<std::uint32_t>(vehicles_.size()); }
  CVehicle* VehicleInSlot(std::uint32_t index) const;
  Model* FindModel(std::uint16_t index);
  bool KeyIsDown(std::int32_t virtualKey) const { return keysDown_.count(virtualKey) > 0; }

 private:
  std::map<std::uint16_t, Model> models_;
  std::vector<std::unique_ptr<Vehicle>> vehicles_;
  std::set<std::int32_t> keysDown_;
};

}  // namespace host
