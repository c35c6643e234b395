#include "drive/drive.hpp"

#include "drive/drive_loop.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "testhost/game.hpp"
#include "testhost/platform.hpp"
#include "testhost/session.hpp"

namespace drive {

namespace {

// The test host with the real plugin loaded, one vehicle and the player in it.
class TestHostDrive final : public DriveHost {
 public:
  TestHostDrive(testhost::PluginSession& session, CVehicle* vehicle) : session_(session), vehicle_(vehicle) {}
  void SetClock(std::uint32_t ms) override { session_.game().SetClock(ms); }
  void SetSiren(bool on) override { session_.game().SetSiren(vehicle_, on); }
  void SetKeyDown(int key, bool down) override { testhost::SetKeyDown(key, down); }
  void WriteSettings(const std::string& text) override {
    try {
      session_.WriteSettings(text);
    } catch (const std::exception& e) {
      throw DriveError(e.what());
    }
  }
  std::set<std::string> DrawAndSeeLitNodes() override { return session_.game().Render(vehicle_).LitNodes(); }

 private:
  testhost::PluginSession& session_;
  CVehicle* vehicle_;
};

}  // namespace

Timeline Drive(const DriveSettings& settings, std::vector<std::string>* /*problems*/) {
  if (settings.fps == 0) throw DriveError("the frame rate must be above 0");
  const testhost::ModelSpec hostModel = DriveModel(settings);
  Timeline timeline = StartTimeline(settings, hostModel);
  {
    // The game first: it lays the host image out, which the plugin then patches;
    // the plugin goes first at the end and puts its sites back.
    std::unique_ptr<testhost::PluginSession> session;
    try {
      session = std::make_unique<testhost::PluginSession>(settings.plugin, SettingsText(settings),
                                                          testhost::HostBuild::V1001, "kestrune-preview-");
    } catch (const std::exception& e) {
      throw DriveError(e.what());  // the folder, the copy, the settings or the host image
    }
    std::string reason;
    if (!session->TryLoad(&reason)) throw DriveError("cannot load " + settings.plugin + ": " + reason);

    testhost::Game& game = session->game();
    game.CreatePools();
    game.DefineModel(settings.modelIndex, hostModel);
    CVehicle* vehicle = game.CreateVehicle(0, settings.modelIndex);
    game.PutPlayerIn(vehicle);

    TestHostDrive host(*session, vehicle);
    RunScript(settings, host, timeline);
    session->Unload();
  }
  return timeline;
}

}  // namespace drive
