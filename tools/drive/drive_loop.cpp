/*
 * Turns one drive's settings into a model, a settings text and a timeline, then plays the script
 * into that timeline. DriveModel's result goes to StartTimeline, whose rows decide which nodes
 * RunScript records, so the rows must be filled before the first frame. SettingsText serves twice:
 * for the file a drive starts with, and again inside RunScript when a reload swaps the patterns.
 */
#include "drive/drive_loop.hpp"

#include <algorithm>

#include "lights/light_pattern.hpp"
#include "shell/settings.hpp"

namespace drive {

namespace {

// "0x4C": the key code as the settings' comments write it.
std::string KeyText(int key) {
  // Digits come lowest first and go in at the front: 76 gives C, then 4, so "0x4C". The loop body
  // runs before its test, so key 0 still gives "0x0".
  std::string digits;
  auto value = static_cast<unsigned>(key);
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + digits;
}

}  // namespace

testhost::ModelSpec DriveModel(const DriveSettings& settings) {
  if (settings.hostModel) return *settings.hostModel;
  testhost::ModelSpec host;
  for (const std::string& node : settings.model.nodes) host.nodes.push_back(testhost::NodeSpec{node});
  host.offTexture = settings.model.offTexture;
  host.onTexture = settings.model.onTexture;
  return host;
}

std::string SettingsText(const DriveSettings& settings, bool reloaded) {
  const auto line = [](const std::string& key, const std::string& value) { return key + "=" + value + "\n"; };
  std::string out = "; written by the preview for this one drive\n[" + std::string(shell::kSettingsSection) + "]\n";
  out += line(shell::kEmergencyLightsKey, "1");
  out += "[" + std::string(shell::kCommandsSection) + "]\n";
  out += line(shell::kToggleKeyKey, KeyText(settings.key));
  out += line(shell::kStageKeyKey, KeyText(settings.stageKey));
  if (settings.reloaded) out += line(shell::kReloadKeyKey, KeyText(settings.reloadKey));
  // Without a second description the first one is used, even when `reloaded` is set.
  const ModelDescription& model = reloaded && settings.reloaded ? *settings.reloaded : settings.model;
  if (model.Patterned()) {
    out += "[" + lights::ModelSectionName(settings.modelIndex) + "]\n";
    for (const auto& [key, pattern] : PatternSettings(model)) out += line(key, pattern);
  }
  return out;
}

Timeline StartTimeline(const DriveSettings& settings, const testhost::ModelSpec& model) {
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
  if (settings.reloaded) {
    const ModelDescription& after = *settings.reloaded;
    timeline.title += "; reloaded: ";
    for (std::size_t s = 0; s < after.StageCount(); ++s) {
      // The first stage goes without a number: two stages read "; reloaded: A; stage 2: B".
      timeline.title += (s > 0 ? "; stage " + std::to_string(s + 1) + ": " : "") + after.StageText(s);
    }
  }
  // A look-alike name is not a row, as the plugin never finds it.
  for (const std::string& name : LightNodeNames()) {
    const auto named = [&](const testhost::NodeSpec& node) { return node.name == name; };
    if (std::any_of(model.nodes.begin(), model.nodes.end(), named)) timeline.rows.push_back(name);
  }
  timeline.fps = settings.fps;
  return timeline;
}

void RunScript(const DriveSettings& settings, DriveHost& host, Timeline& timeline) {
  std::vector<ScriptEvent> script = settings.script;
  // Stable, so events at the same millisecond are raised in the order the script gives them.
  std::stable_sort(script.begin(), script.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
  std::size_t nextEvent = 0;
  // 64 bits wide, so that frame * 1000 does not overflow. The frame rate must not be 0 here; Drive
  // refuses that before it calls.
  for (std::uint64_t frame = 0;; ++frame) {
    // Whole milliseconds of host clock, as even as the frame rate allows.
    const auto ms = static_cast<std::uint32_t>(frame * 1000 / settings.fps);
    if (ms >= settings.ms) break;
    host.SetClock(ms);

    bool keyDown = false;
    bool stageKeyDown = false;
    bool reloadKeyDown = false;
    // An event waits for the first frame at or after its time: at 60 frames a second the clock
    // reads 0, 16, 33, so one at 20 ms is raised at 33. Two presses of a key within one frame make
    // a single press, though both are recorded.
    for (; nextEvent < script.size() && script[nextEvent].ms <= ms; ++nextEvent) {
      const EventKind kind = script[nextEvent].kind;
      if (kind == EventKind::KeyPress) keyDown = true;
      if (kind == EventKind::StageKey) stageKeyDown = true;
      if (kind == EventKind::Reload && settings.reloaded && !reloadKeyDown) {
        // The new text is written before the reload key goes down, so the drawing that sees the
        // key finds the new patterns in the file.
        host.WriteSettings(SettingsText(settings, true));
        reloadKeyDown = true;
      }
      if (kind == EventKind::SirenOn || kind == EventKind::SirenOff) host.SetSiren(kind == EventKind::SirenOn);
      // The frame is added only after its drawing, so the present size is the index it will get.
      timeline.events.push_back(Timeline::Event{timeline.frames.size(), kind});
    }
    if (keyDown) host.SetKeyDown(settings.key, true);
    if (stageKeyDown) host.SetKeyDown(settings.stageKey, true);
    if (reloadKeyDown) host.SetKeyDown(settings.reloadKey, true);
    const std::set<std::string> lit = host.DrawAndSeeLitNodes();
    if (keyDown) host.SetKeyDown(settings.key, false);
    if (stageKeyDown) host.SetKeyDown(settings.stageKey, false);
    if (reloadKeyDown) host.SetKeyDown(settings.reloadKey, false);

    Timeline::Frame seen;
    seen.ms = ms;
    for (const std::string& row : timeline.rows) seen.lit.push_back(lit.count(row) > 0);
    timeline.frames.push_back(std::move(seen));
  }
  timeline.endMs = settings.ms;
  MarkStages(timeline);
}

}  // namespace drive
