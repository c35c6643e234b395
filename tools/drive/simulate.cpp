/*
 * Runs a drive's script against a light core and a host held in memory. Simulate starts the
 * timeline from the model, then hands it to RunScript together with a MemoryDrive, which is worked
 * through the DriveHost interface. The core, the host and the one vehicle's record live as long as
 * that object, so light state carries over between frames.
 */
#include "drive/simulate.hpp"

#include "drive/drive_loop.hpp"
#include "memory_host/memory_host.hpp"
#include "lights/light_control.hpp"
#include "lights/light_core.hpp"
#include "lights/light_settings.hpp"
#include "lights/texture_capture.hpp"
#include "shell/ini_file.hpp"
#include "shell/settings.hpp"

namespace drive {

namespace {

// One vehicle of the model in a host in memory, the player in it, and the
// light core set up as the plugin sets itself up from the same settings.
class MemoryDrive final : public DriveHost {
 public:
  // The settings pass through their text form and the parser, which is where the lines for
  // `problems` come from.
  MemoryDrive(const DriveSettings& settings, const testhost::ModelSpec& model, std::vector<std::string>* problems) {
    shell::Settings read = shell::ReadSettings(shell::IniFile::FromText(SettingsText(settings)));
    lights::UseSettings(core_, read.lights);
    if (problems != nullptr) problems->insert(problems->end(), read.patternProblems.begin(), read.patternProblems.end());
    host_.DefineModel(settings.modelIndex, model);
    vehicle_ = host_.CreateVehicle(settings.modelIndex);
    lights::CaptureLightTextures(core_, vehicle_, &record_);
    host_.SetDriver(vehicle_, host::MemoryHost::Driver::Player);
  }

  void SetClock(std::uint32_t ms) override { host_.clock = ms; }
  void SetSiren(bool on) override { host_.SetSiren(vehicle_, on); }
  void SetKeyDown(int key, bool down) override { host_.SetKeyDown(key, down); }
  void WriteSettings(const std::string& text) override { settingsText_ = text; }
  // The plugin's reload, from the settings last written.
  std::set<std::string> DrawAndSeeLitNodes() override {
    // A reload comes before the lighting, so the frame being drawn already uses the new settings.
    // They come from the last WriteSettings text, and their problem lines are not passed on.
    if (core_.reloadKeyGiven && lights::ReloadKeyPressed(core_)) {
      shell::Settings read = shell::ReadSettings(shell::IniFile::FromText(settingsText_));
      lights::ChangeSettings(core_, read.lights, [this](auto follow) { follow(vehicle_, record_); });
    }
    lights::LightVehicleForDrawing(core_, vehicle_, &record_);
    const std::vector<std::string> lit = host_.LitNodes(vehicle_);
    return std::set<std::string>(lit.begin(), lit.end());
  }

 private:
  host::MemoryHost host_;
  lights::LightCore core_;
  VehExtended record_;
  CVehicle* vehicle_ = nullptr;
  std::string settingsText_;
};

}  // namespace

Timeline Simulate(const DriveSettings& settings, std::vector<std::string>* problems) {
  const testhost::ModelSpec model = DriveModel(settings);
  Timeline timeline = StartTimeline(settings, model);
  // At zero frames per second nothing runs, and `problems` stays untouched.
  if (settings.fps == 0) return timeline;
  MemoryDrive drive(settings, model, problems);
  RunScript(settings, drive, timeline);
  return timeline;
}

}  // namespace drive
