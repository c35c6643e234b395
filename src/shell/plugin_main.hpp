#pragma once
// The plugin's state in one object made when the module loads (the host's
// events and their site patches stand beside it, in host/events.cpp): its
// members are made top to bottom and go bottom to top, so the vehicle store
// comes first and goes last, the log outlives everything that writes to it,
// and start-up runs last, once everything it wires up exists.

#include "host/events.hpp"
#include "lights/light_core.hpp"
#include "lights/veh_extended.hpp"
#include "shell/log.hpp"
#include "vehicles/extended_data.hpp"

namespace shell {

struct PluginState;

// Start-up: constructing it reads the settings, opens the log when asked and
// wires the light handlers to the host; destroying it takes every one of them
// off again. A
// start-up that fails leaves the plugin inert and the host as it was.
struct PluginMain {
  explicit PluginMain(PluginState& state) noexcept;
  ~PluginMain();
  PluginMain(const PluginMain&) = delete;
  PluginMain& operator=(const PluginMain&) = delete;

  // The events start-up subscribed to, once it has; an event it never
  // reached is not made at unload just to be taken down.
  host::Event<CVehicle*, int>* modelSet = nullptr;
  host::Event<CVehicle*>* render = nullptr;
  host::Event<CVehicle*>* destroyed = nullptr;
};

struct PluginState {
  // Subscribes the host's pool and vehicle events while it is made, so those
  // are the last to come off the host.
  plugin::VehicleExtendedData<VehExtended> VehStore;
  LogFile logStream;
  bool logEnabled = false;  // set at start-up and by a reload; nothing touches the log while it is false
  // The settings, the models' patterns and the restore list.
  lights::LightCore lights;
  PluginMain pluginMain{*this};
};

}  // namespace shell
