#include "drive/equivalence_cases.hpp"

#include <variant>

#include "lights/light_pattern.hpp"
#include "lights/light_phases.hpp"
#include "drive/model_file.hpp"
#include "verdict/host_model.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/writer.hpp"
#include "drive/settings_patterns.hpp"
#include "shell/ini_file.hpp"

namespace drive {

namespace {

constexpr std::uint32_t kDriveMs = 3600;

// The lines of the package's examples with their comment marks taken off.
std::string UncommentedExamples(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string heads[] = {";[" + std::string(lights::kModelSectionPrefix),
                                 ";" + std::string(lights::kSirenPatternKey), ";" + std::string(lights::kStrobePatternKey)};
    for (const std::string& head : heads) {
      if (line.substr(0, head.size()) == head) out += std::string(line.substr(1)) + "\n";
    }
    start = end + 1;
  }
  return out;
}

// The model without either name of one siren position.
ModelDescription WithoutSirenPosition(ModelDescription model, std::size_t position) {
  const lights::SirenPosition& names = lights::kSirenPositions[position];
  for (auto it = model.nodes.begin(); it != model.nodes.end();) {
    it = *it == names.first.name || *it == names.second.name ? model.nodes.erase(it) : it + 1;
  }
  return model;
}

// The model written to files and read back, as a model maker's files are.
ModelFiles Read(const modelfile::Model& desc, const char* name) {
  namespace w = modelfile::writer;
  ModelFiles files;
  files.model = std::get<modelfile::Model>(modelfile::ReadModel(w::WriteModel(desc), std::string(name) + ".dff"));
  files.dictionary = std::get<modelfile::Dictionary>(modelfile::ReadDictionary(
      w::WriteDictionary({lights::kLightTexture, lights::kLitTexture}), std::string(name) + ".txd"));
  return files;
}

// A light bar turned a quarter about the vertical and tilted, its nodes
// placed through it: the same names, other frames, a mesh of its own.
ModelFiles RotatedLightBarModel() {
  modelfile::Model desc;
  desc.frames.push_back({"chassis", -1, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}});
  desc.frames.push_back({"lightbar", 0, {0, -0.2f, 1.2f}, {0, 1, 0, -0.8f, 0, 0.6f, 0.6f, 0, 0.8f}});
  modelfile::Geometry body;
  body.materials = {{"body", ""}};
  body.vertices = {{-1, -2, 0}, {1, -2, 0}, {0, 2, 0.5f}};
  body.triangles = {{0, 1, 2}};
  desc.geometries.push_back(body);
  modelfile::Geometry lamp;
  lamp.materials = {{lights::kLightTexture, ""}, {"lamp_glass", ""}};
  desc.geometries.push_back(lamp);
  desc.atomics.push_back({0, 0});
  float x = -0.6f;
  for (const char* node : lights::kFullLightBar) {
    desc.frames.push_back({node, 1, {x, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}});
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size() - 1), 1});
    x += 0.3f;
  }
  return Read(desc, "rotated");
}

// Every light node with a light material, but the centre's one object made
// with the lit texture: it glows all the time, and the plugin never lights it.
ModelFiles CentreLitFromTheStartModel() {
  modelfile::Model desc;
  desc.frames.push_back({"chassis", -1});
  desc.geometries.push_back({{{lights::kLightTexture, ""}, {"glass", ""}}, {}});
  desc.geometries.push_back({{{lights::kLitTexture, ""}, {"glass", ""}}, {}});
  for (const char* node : lights::kFullLightBar) {
    desc.frames.push_back({node, 0});
    const bool centre = node == lights::kFullLightBar[lights::kSirenCentre];
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size() - 1), centre ? 1u : 0u});
  }
  return Read(desc, "centre-lit");
}

EquivalenceCase Case(std::string name, ModelDescription model,
                     std::vector<ScriptEvent> script = DefaultScript(kDriveMs)) {
  EquivalenceCase c;
  c.name = std::move(name);
  c.settings.model = std::move(model);
  c.settings.ms = kDriveMs;
  c.settings.script = std::move(script);
  c.files = FilesOf(c.settings.model);
  return c;
}

EquivalenceCase FileCase(std::string name, ModelFiles files) {
  EquivalenceCase c = Case(std::move(name), SampleModel());
  c.settings.model.name = c.name + ".dff";
  c.settings.hostModel = verdict::HostModelOf(files.model, files.dictionary);
  c.files = std::move(files);
  return c;
}

}  // namespace

std::vector<EquivalenceCase> EquivalenceCases(std::string_view packageIni) {
  std::vector<EquivalenceCase> cases;
  cases.push_back(Case("sample-drive", SampleModel()));

  std::vector<std::string> problems;
  const shell::IniFile examples = shell::IniFile::FromText(UncommentedExamples(packageIni));
  for (const auto& [model, patterns] : lights::ReadModelPatterns(examples.sections, problems)) {
    ModelDescription described = SampleModel();
    TakeSettingsPatterns(examples, model, described);
    EquivalenceCase c = Case("package-model-" + std::to_string(model), described,
                             DefaultScript(kDriveMs, patterns.stageCount > 1));
    c.settings.modelIndex = model;
    cases.push_back(std::move(c));
  }

  cases.push_back(Case("no-centre-node", WithoutSirenPosition(SampleModel(), lights::kSirenCentre)));
  cases.push_back(Case("no-right-node", WithoutSirenPosition(SampleModel(), lights::kSirenRight)));

  cases.push_back(FileCase("rotated-light-bar-file", RotatedLightBarModel()));
  cases.push_back(FileCase("centre-lit-from-the-start-file", CentreLitFromTheStartModel()));

  // The key while the host's siren holds the lights, the siren going while the
  // key had them on, presses closer than the key's spacing, a press in the
  // very frame the siren comes on.
  using K = EventKind;
  cases.push_back(Case("toggle-and-host-siren", SampleModel(),
                       {{200, K::KeyPress},  {500, K::SirenOn},   {700, K::KeyPress},  {900, K::SirenOff},
                        {1100, K::KeyPress}, {1150, K::KeyPress}, {1400, K::KeyPress}, {1700, K::SirenOn},
                        {1700, K::KeyPress}, {2200, K::SirenOff}, {2500, K::SirenOn},  {2800, K::KeyPress},
                        {3100, K::SirenOff}, {3300, K::KeyPress}}));
  return cases;
}

std::string FramesText(const Timeline& timeline) {
  std::string out;
  for (const Timeline::Frame& frame : timeline.frames) {
    out += std::to_string(frame.ms) + ' ';
    for (bool lit : frame.lit) out += lit ? '1' : '0';
    out += ' ' + std::to_string(frame.stage) + '\n';
  }
  for (const Timeline::Event& event : timeline.events) {
    out += "event " + std::to_string(event.frame) + ' ' + EventMark(event.kind) + '\n';
  }
  return out;
}

}  // namespace drive
