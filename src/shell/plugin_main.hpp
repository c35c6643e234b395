#pragma once

namespace shell {

// Start-up: constructing it reads the settings, opens the log when asked and
// wires the light handlers to the host. It has nothing to take down.
struct PluginMain {
  PluginMain();
};

}  // namespace shell
