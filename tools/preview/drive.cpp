#include "drive.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "game.hpp"
#include "platform.hpp"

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
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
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
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string KeyText(int key) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << key;
  return text.str();
}

void WriteSettings(const fs::path& file, const DriveSettings& settings) {
  std::ofstream out(file);
  out << "; written by the preview for this one drive\n"
      << "[Settings]\n"
      << "EmergencyLights=1\n"
      << "[Commands]\n"
      << "EnableEmergencyLights=" << KeyText(settings.key) << "\n"
      << "NextLightStage=" << KeyText(settings.stageKey) << "\n";
  const ModelDescription& model = settings.model;
  if (model.Patterned()) {
    out << "[Model " << settings.modelIndex << "]\n";
    if (!model.sirenPattern.empty()) out << "SirenPattern=" << model.sirenPattern << "\n";
    if (!model.strobePattern.empty()) out << "StrobePattern=" << model.strobePattern << "\n";
    for (const ModelDescription::Stage& stage : model.laterStages) {
      if (!stage.sirenPattern.empty()) out << "SirenPattern" << stage.number << "=" << stage.sirenPattern << "\n";
      if (!stage.strobePattern.empty()) out << "StrobePattern" << stage.number << "=" << stage.strobePattern << "\n";
    }
  }
  out.close();
  if (!out) throw DriveError("cannot write " + file.string());
}

testhost::ModelSpec HostModelOf(const ModelDescription& model) {
  testhost::ModelSpec host;
  for (const std::string& node : model.nodes) host.nodes.push_back(testhost::NodeSpec{node});
  host.offTexture = model.offTexture;
  host.onTexture = model.onTexture;
  return host;
}

// The light node names some node of the model carries exactly, in timeline
// order; a look-alike name is not a row, as the plugin never finds it.
std::vector<std::string> RowsOf(const testhost::ModelSpec& model) {
  std::vector<std::string> rows;
  for (const std::string& name : LightNodeNames()) {
    const auto named = [&](const testhost::NodeSpec& node) { return node.name == name; };
    if (std::any_of(model.nodes.begin(), model.nodes.end(), named)) rows.push_back(name);
  }
  return rows;
}

}  // namespace

Timeline Drive(const DriveSettings& settings) {
  if (settings.fps == 0) throw DriveError("the frame rate must be above 0");
  TempFolder folder;
  const fs::path source(settings.plugin);
  const fs::path plugin = folder.Path() / source.filename();
  std::error_code error;
  if (!fs::copy_file(source, plugin, error)) {
    throw DriveError("cannot copy the plugin " + settings.plugin + ": " + error.message());
  }
  WriteSettings(folder.Path() / "Kestrune.ini", settings);

  const testhost::ModelSpec hostModel = settings.hostModel ? *settings.hostModel : HostModelOf(settings.model);
  Timeline timeline;
  timeline.title = settings.model.name;
  timeline.patterned = settings.model.Patterned();
  if (settings.model.StageCount() > 1) {
    for (std::size_t s = 0; s < settings.model.StageCount(); ++s) {
      timeline.stageNames.push_back(settings.model.StageText(s));
    }
  } else {
    if (!settings.model.sirenPattern.empty()) timeline.title += ", siren pattern " + settings.model.sirenPattern;
    if (!settings.model.strobePattern.empty()) timeline.title += ", strobe pattern " + settings.model.strobePattern;
  }
  timeline.rows = RowsOf(hostModel);
  timeline.fps = settings.fps;
  {
    // The game first: it lays the host image out, which the plugin then patches;
    // the plugin goes first at the end and puts its sites back.
    std::unique_ptr<testhost::Game> game;
    try {
      game = std::make_unique<testhost::Game>(testhost::HostBuild::V1001);
    } catch (const std::exception& e) {
      throw DriveError(std::string("cannot start the test host: ") + e.what());
    }
    testhost::PluginModule module;
    std::string reason;
    if (!module.Load(plugin.string(), &reason)) throw DriveError("cannot load " + settings.plugin + ": " + reason);

    game->CreatePools();
    game->DefineModel(settings.modelIndex, hostModel);
    CVehicle* vehicle = game->CreateVehicle(0, settings.modelIndex);
    game->PutPlayerIn(vehicle);

    std::vector<ScriptEvent> script = settings.script;
    std::stable_sort(script.begin(), script.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
    std::size_t nextEvent = 0;
    std::uint32_t clock = game->Clock();
    for (std::uint64_t frame = 0;; ++frame) {
      // Whole milliseconds of host clock, as even as the frame rate allows.
      const auto ms = static_cast<std::uint32_t>(frame * 1000 / settings.fps);
      if (ms >= settings.ms) break;
      game->Advance(ms - clock);
      clock = ms;

      bool keyDown = false;
      bool stageKeyDown = false;
      for (; nextEvent < script.size() && script[nextEvent].ms <= ms; ++nextEvent) {
        const EventKind kind = script[nextEvent].kind;
        if (kind == EventKind::KeyPress) keyDown = true;
        if (kind == EventKind::StageKey) stageKeyDown = true;
        if (kind == EventKind::SirenOn || kind == EventKind::SirenOff) {
          game->SetSiren(vehicle, kind == EventKind::SirenOn);
        }
        timeline.events.push_back(Timeline::Event{timeline.frames.size(), kind});
      }
      if (keyDown) testhost::SetKeyDown(settings.key, true);
      if (stageKeyDown) testhost::SetKeyDown(settings.stageKey, true);
      const testhost::Drawing drawing = game->Render(vehicle);
      if (keyDown) testhost::SetKeyDown(settings.key, false);
      if (stageKeyDown) testhost::SetKeyDown(settings.stageKey, false);

      const std::set<std::string> lit = drawing.LitNodes();
      Timeline::Frame seen;
      seen.ms = ms;
      for (const std::string& row : timeline.rows) seen.lit.push_back(lit.count(row) > 0);
      timeline.frames.push_back(std::move(seen));
    }
    timeline.endMs = settings.ms;
    module.Unload();
    MarkStages(timeline);
  }
  return timeline;
}

}  // namespace preview
