#pragma once

namespace shell {

// Start-up: constructing it reads the settings, opens the log when asked and
// wires the light handlers to the host. It has nothing to take down; a start-up
// that fails leaves the plugin inert and the host as it was.
struct PluginMain {
  PluginMain() noexcept;
};

}  // namespace shell
