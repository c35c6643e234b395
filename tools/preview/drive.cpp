/*
 * Sets up a scratch folder with a copy of the plugin and its settings, starts the test host, loads
 * the copy, runs the script and returns the recorded timeline. The order in Drive matters:
 * settings are written before the plugin loads, and the plugin leaves before the host, which
 * leaves before the folder is removed. RunScript acts on the host through TestHostDrive. A failure
 * to prepare the files, start the host or load the plugin comes out as a DriveError.
 */
#include "drive.hpp"

#include "drive_loop.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "game.hpp"
#include "platform.hpp"
#include "shell/settings.hpp"

namespace preview {

namespace fs = std::filesystem;

namespace {

// A folder of its own for the plugin copy and its settings, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) throw DriveError("no folder for temporary files: " + error.message());
    // The clock is mixed in because random_device may repeat its values between runs on some
    // platforms.
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // create_directory returns false when the name is already taken, so a folder that exists is
    // never adopted and another name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::ostringstream name;
      name << "kestrune-preview-" << std::hex << random();
      const fs::path candidate = base / name.str();
      if (fs::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
    throw DriveError("cannot make a temporary folder in " + base.string());
  }
  ~TempFolder() {
    // The error is dropped because a destructor must not throw, least of all while a DriveError is
    // on its way out.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other is still in use.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void WriteSettingsFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so a write that fails late, as on a full disk, shows only in the
  // check after it.
  out.close();
  if (!out) throw DriveError("cannot write " + file.string());
}

// The test host with the real plugin loaded, one vehicle and the player in it.
class TestHostDrive final : public DriveHost {
 public:
  // Holds a reference and a pointer without owning either: the game and its vehicle must outlive
  // this object.
  TestHostDrive(testhost::Game& game, CVehicle* vehicle, fs::path settingsFile)
      : game_(game), vehicle_(vehicle), settingsFile_(std::move(settingsFile)) {}
  void SetClock(std::uint32_t ms) override { game_.SetClock(ms); }
  void SetSiren(bool on) override { game_.SetSiren(vehicle_, on); }
  void SetKeyDown(int key, bool down) override { testhost::SetKeyDown(key, down); }
  void WriteSettings(const std::string& text) override { WriteSettingsFile(settingsFile_, text); }
  std::set<std::string> DrawAndSeeLitNodes() override { return game_.Render(vehicle_).LitNodes(); }

 private:
  testhost::Game& game_;
  CVehicle* vehicle_;
  fs::path settingsFile_;
};

}  // namespace

Timeline Drive(const DriveSettings& settings, std::vector<std::string>* /*problems*/) {
  if (settings.fps == 0) throw DriveError("the frame rate must be above 0");
  TempFolder folder;
  const fs::path source(settings.plugin);
  const fs::path plugin = folder.Path() / source.filename();
  std::error_code error;
  if (!fs::copy_file(source, plugin, error)) {
    throw DriveError("cannot copy the plugin " + settings.plugin + ": " + error.message());
  }
  // The file lies beside the plugin copy, and the script's later WriteSettings calls replace this
  // same file.
  const fs::path settingsFile = folder.Path() / shell::kSettingsFileName;
  WriteSettingsFile(settingsFile, SettingsText(settings));

  const testhost::ModelSpec hostModel = DriveModel(settings);
  Timeline timeline = StartTimeline(settings, hostModel);
  {
    // The game first: it lays the host image out, which the plugin then patches;
    // the plugin goes first at the end and puts its sites back.
    std::unique_ptr<testhost::Game> game;
    try {
      game = std::make_unique<testhost::Game>(testhost::HostBuild::V1001);
    } catch (const std::exception& e) {
      throw DriveError(std::string("cannot start the test host: ") + e.what());
    }
    // Declared after the game, so that an exception from here on destroys the module first, in the
    // same order as the normal end.
    testhost::PluginModule module;
    std::string reason;
    if (!module.Load(plugin.string(), &reason)) throw DriveError("cannot load " + settings.plugin + ": " + reason);

    game->CreatePools();
    game->DefineModel(settings.modelIndex, hostModel);
    CVehicle* vehicle = game->CreateVehicle(0, settings.modelIndex);
    game->PutPlayerIn(vehicle);

    TestHostDrive host(*game, vehicle, settingsFile);
    RunScript(settings, host, timeline);
    // Unloaded while the game still exists; the game is destroyed at the end of this block.
    module.Unload();
  }
  return timeline;
}

}  // namespace preview
