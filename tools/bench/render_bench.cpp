// A fixed scene for measuring the plugin's cost per vehicle drawing: the real
// plugin loaded into the test host, a number of vehicles of one full model,
// drawn round after round with the lights lit (the host's siren on) or off.
//
//   kestrune_render_bench --lit|--off [--vehicles N] [--drawings N] [--plugin FILE]
//
// Prints the address range of the plugin's code (for filtering an execution
// log) and the wall time of the drawings, with and without the plugin loaded.
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testhost/game.hpp"
#include "lights/light_phases.hpp"
#include "testhost/platform.hpp"
#include "testhost/session.hpp"
#include "shell/settings.hpp"

namespace {

namespace fs = std::filesystem;

struct Options {
  bool lit = true;
  std::uint32_t vehicles = 100;
  long drawings = 10000;
  std::string plugin = KESTRUNE_PLUGIN;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--lit") options.lit = true;
    else if (arg == "--off") options.lit = false;
    else if (arg == "--vehicles" && hasValue) options.vehicles = static_cast<std::uint32_t>(std::atol(argv[++i]));
    else if (arg == "--drawings" && hasValue) options.drawings = std::atol(argv[++i]);
    else if (arg == "--plugin" && hasValue) options.plugin = argv[++i];
    else return false;
  }
  return options.vehicles > 0 && options.drawings >= 0;
}

// The executable segment of the loaded module whose file name ends in `name`.
struct CodeRange {
  std::string name;
  std::uintptr_t start = 0, end = 0;
};

int FindCode(dl_phdr_info* info, std::size_t, void* data) {
  auto& range = *static_cast<CodeRange*>(data);
  const std::string file = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (file.size() < range.name.size() || file.compare(file.size() - range.name.size(), range.name.size(), range.name) != 0)
    return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0) {
      range.start = info->dlpi_addr + segment.p_vaddr;
      range.end = range.start + segment.p_memsz;
      return 1;
    }
  }
  return 0;
}

// Draws every vehicle in turn, one frame of 16 ms after the other, until
// `drawings` drawings are done; returns the wall time in nanoseconds.
long long DrawScene(testhost::Game& game, const std::vector<CVehicle*>& vehicles, long drawings) {
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  while (done < drawings) {
    for (CVehicle* vehicle : vehicles) {
      if (done++ == drawings) break;
      game.RawRender(vehicle);
    }
    game.Advance(16);
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

std::vector<CVehicle*> CreateScene(testhost::Game& game, const Options& options) {
  game.CreatePools(options.vehicles);
  std::vector<CVehicle*> vehicles;
  for (std::uint32_t slot = 0; slot < options.vehicles; ++slot) {
    vehicles.push_back(game.CreateVehicle(slot, 596));
    game.SetSiren(vehicles.back(), options.lit);
  }
  game.SetClock(1000);
  return vehicles;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s --lit|--off [--vehicles N] [--drawings N] [--plugin FILE]\n", argv[0]);
    return 2;
  }

  // The session's folder name is always as long, so that every run reads the same bytes.
  const std::string settings = std::string("[") + shell::kSettingsSection + "]\n" + shell::kEmergencyLightsKey +
                               " = 1\n[" + shell::kCommandsSection + "]\n" + shell::kToggleKeyKey + " = 0x56\n";
  testhost::PluginSession session(options.plugin, settings, testhost::HostBuild::V1001, "kestrune-bench-");
  testhost::Game& game = session.game();
  game.recordDrawings = false;  // the host's own bookkeeping is not what we measure
  testhost::ModelSpec spec;
  for (const char* node : lights::kFullLightBar) spec.nodes.push_back(testhost::NodeSpec{node});
  game.DefineModel(596, spec);

  long long withPlugin = 0;
  {
    std::string error;
    if (!session.TryLoad(&error)) {
      std::fprintf(stderr, "cannot load %s: %s\n", session.PluginPath().c_str(), error.c_str());
      return 1;
    }
    CodeRange code{fs::path(session.PluginPath()).filename().string()};
    dl_iterate_phdr(&FindCode, &code);
    std::printf("plugin code: 0x%08lx-0x%08lx\n", static_cast<unsigned long>(code.start),
                static_cast<unsigned long>(code.end));
    std::fflush(stdout);
    const std::vector<CVehicle*> vehicles = CreateScene(game, options);
    withPlugin = DrawScene(game, vehicles, options.drawings);
    for (CVehicle* vehicle : vehicles) game.DestroyVehicle(vehicle);
    session.Unload();
  }
  const std::vector<CVehicle*> vehicles = CreateScene(game, options);
  const long long hostAlone = DrawScene(game, vehicles, options.drawings);

  const double perDrawing = options.drawings > 0 ? 1.0 / static_cast<double>(options.drawings) : 0.0;
  std::printf("drawings: %ld of %u vehicles, lights %s\n", options.drawings, options.vehicles,
              options.lit ? "lit" : "off");
  std::printf("wall ns per drawing: %.0f with the plugin, %.0f host alone\n",
              static_cast<double>(withPlugin) * perDrawing, static_cast<double>(hostAlone) * perDrawing);
  return 0;
}
