// The moving picture checked in a real browser: the drive program writes the
// page for a model, headless Chromium shows it stopped at chosen instants
// ("#t=MS"), and the screenshot's pixels at every light node's drawn place
// must show the node lit in its colour exactly when the real plugin lit it in
// the same drive, and dark otherwise, in both views.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "drive/drive.hpp"
#include "drive/model_file.hpp"
#include "verdict/host_model.hpp"
#include "modelfile/writer.hpp"
#include "picture/page.hpp"
#include "picture/timeline_drawing.hpp"
#include "cli/program.hpp"
#include "cli/tests/run_folder.hpp"
#include "picture/scene.hpp"
#include "verdict/verdict.hpp"

namespace cli {
namespace {

// The scene the check draws of read files: each node where the verdict finds it.
picture::Scene SceneOfFiles(const drive::ModelFiles& files) {
  return picture::SceneOf(files.model, verdict::JudgeStages(files.model, files.dictionary, {}));
}

namespace fs = std::filesystem;
namespace w = modelfile::writer;

fs::path Folder() { return RunFolder("preview_page_test"); }

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Image {
  int width = 0, height = 0;
  std::string pixels;  // RGB, row by row
  Rgb At(double x, double y) const {
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    if (px < 0 || py < 0 || px >= width || py >= height) return {-1, -1, -1};
    const std::size_t at = (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + px) * 3;
    return {static_cast<unsigned char>(pixels[at]), static_cast<unsigned char>(pixels[at + 1]),
            static_cast<unsigned char>(pixels[at + 2])};
  }
};

Rgb Colour(const std::string& hex) {
  Rgb c;
  std::sscanf(hex.c_str(), "#%02x%02x%02x", reinterpret_cast<unsigned*>(&c.r), reinterpret_cast<unsigned*>(&c.g),
              reinterpret_cast<unsigned*>(&c.b));
  return c;
}

bool Near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

std::string Text(const Rgb& c) {
  char text[32];
  std::snprintf(text, sizeof text, "rgb(%d,%d,%d)", c.r, c.g, c.b);
  return text;
}

// A binary PPM as netpbm writes it: "P6", width, height, 255, then the pixels.
Image ReadPpm(const std::string& path) {
  std::istringstream in(disk::ReadWholeFile(path).bytes);
  std::string magic;
  int max = 0;
  Image image;
  in >> magic >> image.width >> image.height >> max;
  in.get();
  image.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (magic != "P6" || max != 255 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3) {
    ADD_FAILURE() << path << ": not a whole 8-bit PPM";
    return {};
  }
  return image;
}

// The page stopped at `ms`, as a headless browser without WebGL draws it at
// scale 1: the 2D picture, which stands where the 3D view cannot be had.
Image Screenshot(const fs::path& page, std::uint32_t ms, const std::string& name) {
  const fs::path png = Folder() / (name + ".png");
  const fs::path ppm = Folder() / (name + ".ppm");
  const fs::path profile = Folder() / ("profile-" + name);
  const fs::path log = Folder() / (name + ".log");
  const std::string url = "file://" + fs::absolute(page).string() + "#t=" + std::to_string(ms);
  const std::string command =
      "timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync --hide-scrollbars "
      "--disable-3d-apis --force-device-scale-factor=1 --window-size=1200,1000 --virtual-time-budget=10000 "
      "--user-data-dir='" + profile.string() +
      "' --screenshot='" + png.string() + "' '" + url + "' >'" + log.string() + "' 2>&1 && pngtopnm '" +
      png.string() + "' >'" + ppm.string() + "' 2>>'" + log.string() + "'";
  std::fflush(nullptr);
  const int status = std::system(command.c_str());
  if (status != 0) {
    ADD_FAILURE() << "the browser or pngtopnm failed (status " << status << "):\n"
                  << disk::ReadWholeFile(log.string()).bytes;
    return {};
  }
  return ReadPpm(ppm.string());
}

// The page's text once its script has run, stopped at `ms`.
std::string PageTextAt(const fs::path& page, std::uint32_t ms, const std::string& name) {
  const fs::path dom = Folder() / (name + ".dom");
  const fs::path profile = Folder() / ("profile-" + name);
  const std::string url = "file://" + fs::absolute(page).string() + "#t=" + std::to_string(ms);
  const std::string command =
      "timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync --virtual-time-budget=10000 "
      "--user-data-dir='" + profile.string() + "' --dump-dom '" + url + "' >'" + dom.string() + "' 2>/dev/null";
  std::fflush(nullptr);
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << "the browser failed";
  return disk::ReadWholeFile(dom.string()).bytes;
}

// Which rows the timeline has lit at `ms`: the last frame drawn at or before it.
std::vector<bool> LitAt(const drive::Timeline& timeline, std::uint32_t ms) {
  std::vector<bool> lit(timeline.rows.size(), false);
  for (const drive::Timeline::Frame& frame : timeline.frames) {
    if (frame.ms <= ms) lit = frame.lit;
  }
  return lit;
}

// Checks every node in both views; counts the lit and the dark ones seen.
void CheckNodes(const Image& image, const drive::Timeline& timeline, const picture::Scene& scene, std::uint32_t ms,
                int& lit, int& dark) {
  const picture::PageLayout layout = picture::LayoutPage(scene);
  ASSERT_LE(layout.width + 2 * picture::PageLayout::kPageMargin, image.width);
  ASSERT_LE(layout.height + 2 * picture::PageLayout::kPageMargin, image.height);
  const std::vector<bool> expected = LitAt(timeline, ms);
  for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
    const picture::NodePlace* place = scene.Find(timeline.rows[row]);
    ASSERT_NE(place, nullptr) << timeline.rows[row];
    for (std::size_t view = 0; view < 2; ++view) {
      const picture::PageLayout::Point p = layout.InPage(view, place->at);
      const Rgb seen = image.At(p.x, p.y);
      const Rgb want = Colour(expected[row] ? picture::NodeColour(place->name) : picture::PageLayout::kDarkNode);
      EXPECT_TRUE(Near(seen, want)) << "at " << ms << " ms, " << place->name << " in view " << view << " should be "
                                    << (expected[row] ? "lit " : "dark ") << Text(want) << ", is " << Text(seen);
      ++(expected[row] ? lit : dark);
    }
  }
}

// The page stopped at each instant, every node checked in both views; lit and
// dark nodes must both have been seen. Gives the first instant's screenshot.
Image CheckInstants(const fs::path& page, const std::string& name, std::initializer_list<std::uint32_t> instants,
                    const drive::Timeline& timeline, const picture::Scene& scene) {
  Image first;
  int lit = 0, dark = 0;
  for (const std::uint32_t ms : instants) {
    SCOPED_TRACE(ms);
    const Image image = Screenshot(page, ms, name + "-" + std::to_string(ms));
    if (image.width == 0) continue;
    CheckNodes(image, timeline, scene, ms, lit, dark);
    if (ms == *instants.begin()) first = image;
  }
  EXPECT_GE(lit, 4);
  EXPECT_GE(dark, 4);
  return first;
}

// The body is drawn from the model's own mesh: light grey where the mesh is,
// the panel where it is not.
void CheckBody(const Image& image, const picture::Scene& scene, const modelfile::Vec3& inside,
               const modelfile::Vec3& outside) {
  const picture::PageLayout layout = picture::LayoutPage(scene);
  const picture::PageLayout::Point in = layout.InPage(0, inside);
  const picture::PageLayout::Point out = layout.InPage(0, outside);
  const Rgb body = image.At(in.x, in.y);
  EXPECT_TRUE(body.r > 140 && std::abs(body.r - body.b) < 30) << "body pixel " << Text(body);
  EXPECT_TRUE(Near(image.At(out.x, out.y), Colour(picture::PageLayout::kPanel))) << Text(image.At(out.x, out.y));
}

Options Defaults() {
  Options defaults;
  defaults.plugin = KESTRUNE_PLUGIN;
  defaults.svg = (Folder() / "preview.svg").string();
  return defaults;
}

TEST(Page, TheSampleLightsInTheBrowserAsThePluginLitIt) {
  std::ostringstream out, err;
  ASSERT_EQ(RunPreview({}, Defaults(), out, err, drive::Drive), 0) << err.str();
  const fs::path page = Folder() / "sample.html";
  ASSERT_TRUE(fs::is_regular_file(page)) << out.str();
  {
    // Self-contained: nothing is fetched from anywhere.
    const std::string html = disk::ReadWholeFile(page.string()).bytes;
    for (const char* reference : {"src=", "href=", "url(", "@import", "http:", "https:", "fetch("}) {
      EXPECT_EQ(html.find(reference), std::string::npos) << reference;
    }
  }

  drive::DriveSettings settings;  // the program's own drive: the sample, 3600 ms, the default script
  settings.plugin = KESTRUNE_PLUGIN;
  const drive::Timeline timeline = drive::Drive(settings);
  const picture::Scene scene = SceneOfFiles(drive::FilesOf(drive::SampleModel()));
  // Before the key, just after it, and with the host siren on.
  const Image first = CheckInstants(page, "sample", {300u, 650u, 1530u}, timeline, scene);
  if (first.width != 0) CheckBody(first, scene, {0, -2.0f, 0}, {0, -2.6f, 0});
}

// A model file with a mesh, and a light bar turned on the roof with the nodes
// on it: they stand where their parents put them.
TEST(Page, AModelFileLightsAtItsOwnNodes) {
  modelfile::Model desc;
  const float quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // the bar's x axis points forward
  desc.frames = {{"chassis", -1}, {"bar", 0, {0, -0.3f, 1.4f}}};
  std::copy(std::begin(quarter), std::end(quarter), desc.frames[1].rotation.begin());
  // Along the bar's own axes: y is the car's left, so siren_l lies at +y.
  desc.frames.push_back({"siren_l", 1, {0, 0.6f, 0.2f}});
  desc.frames.push_back({"siren_c", 1, {0, 0, 0.2f}});
  desc.frames.push_back({"siren_r", 1, {0, -0.6f, 0.2f}});
  desc.frames.push_back({"strobelight_l", 0, {-0.7f, 2.2f, 0.5f}});
  desc.frames.push_back({"strobelight_r", 0, {0.7f, 2.2f, 0.5f}});
  modelfile::Geometry body{{{"body", ""}}, {}};
  for (int i = 0; i < 8; ++i) {
    body.vertices.push_back({(i & 1) ? 0.9f : -0.9f, (i & 2) ? 2.4f : -2.4f, (i & 4) ? 1.2f : -0.3f});
  }
  body.triangles = {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                    {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}};
  desc.geometries = {body};
  desc.atomics = {{0, 0}};
  for (std::uint32_t f = 2; f < 7; ++f) {
    desc.atomics.push_back({f, static_cast<std::uint32_t>(desc.geometries.size())});
    desc.geometries.push_back({{{"vehiclespclights", ""}}, {}});
  }
  const fs::path model = Folder() / "roofbar.dff";
  std::ofstream(model, std::ios::binary) << w::WriteModel(desc);
  std::ofstream(Folder() / "roofbar.txd", std::ios::binary)
      << w::WriteDictionary({"body", "vehiclespclights", "vehiclespclights_on"});

  std::ostringstream out, err;
  ASSERT_EQ(RunPreview({"--model", model.string(), "--ms", "1200"}, Defaults(), out, err, drive::Drive), 0)
      << err.str();
  const fs::path page = Folder() / "roofbar.html";
  ASSERT_TRUE(fs::is_regular_file(page)) << out.str();

  const drive::ModelFiles files =
      drive::ReadModelFiles(w::WriteModel(desc), "roofbar.dff",
                            w::WriteDictionary({"body", "vehiclespclights", "vehiclespclights_on"}), "roofbar.txd");
  ASSERT_TRUE(files.errors.empty());
  const picture::Scene scene = SceneOfFiles(files);
  const std::pair<const char*, modelfile::Vec3> places[] = {
      {"siren_l", {-0.6f, -0.3f, 1.6f}}, {"siren_c", {0, -0.3f, 1.6f}}, {"siren_r", {0.6f, -0.3f, 1.6f}}};
  for (const auto& [node, at] : places) {
    ASSERT_NE(scene.Find(node), nullptr) << node;
    EXPECT_NEAR(scene.Find(node)->at.x, at.x, 1e-5) << node;
    EXPECT_NEAR(scene.Find(node)->at.y, at.y, 1e-5) << node;
    EXPECT_NEAR(scene.Find(node)->at.z, at.z, 1e-5) << node;
  }

  drive::DriveSettings settings;
  settings.plugin = KESTRUNE_PLUGIN;
  settings.ms = 1200;
  settings.script = drive::DefaultScript(1200);
  settings.model.name = "roofbar.dff";
  settings.hostModel = verdict::HostModelOf(files.model, files.dictionary);
  const drive::Timeline timeline = drive::Drive(settings);
  const Image first = CheckInstants(page, "roofbar", {260u, 330u}, timeline, scene);
  if (first.width != 0) CheckBody(first, scene, {0, 1.0f, 0}, {1.05f, 1.0f, 0});

  // The verdict below the picture is a table of its own, a row per light node, not preformatted text.
  const std::string text = PageTextAt(page, 260, "roofbar-dom");
  EXPECT_NE(text.find("<table class=\"verdict-table\"><thead><tr><th>node</th>"), std::string::npos) << text;
  for (const char* node : {"siren_l", "siren_c", "siren_r", "strobelight_l", "strobelight_r"}) {
    EXPECT_NE(text.find(std::string("<tr><td>") + node + "</td>"), std::string::npos) << node;
  }
  EXPECT_EQ(text.find("<pre>Model "), std::string::npos);
}

// A model with patterns in the settings: the page shows the plugin running
// them (a wig-wag of the outer siren nodes, a strobe flashing on the left
// only), not the default cycle, and names them.
TEST(Page, ThePatternsOfTheSettingsAreWhatThePageShows) {
  const fs::path folder = Folder() / "patterned";
  fs::create_directories(folder);
  const fs::path ini = folder / "Kestrune.ini";
  std::ofstream(ini) << "[Model 596]\nSirenPattern = l200 r200\nStrobePattern = l50 -50\n";
  Options defaults = Defaults();
  defaults.svg = (folder / "preview.svg").string();
  std::ostringstream out, err;
  ASSERT_EQ(RunPreview({"--ini", ini.string(), "--model-id", "596"}, defaults, out, err, drive::Drive), 0) << err.str();
  const fs::path page = folder / "sample.html";
  ASSERT_TRUE(fs::is_regular_file(page)) << out.str();
  {
    const std::string html = disk::ReadWholeFile(page.string()).bytes;
    EXPECT_NE(html.find("siren pattern l200 r200"), std::string::npos);
    EXPECT_NE(html.find("strobe pattern l50 -50"), std::string::npos);
  }

  drive::DriveSettings settings;
  settings.plugin = KESTRUNE_PLUGIN;
  settings.model.sirenPattern = "l200 r200";
  settings.model.strobePattern = "l50 -50";
  settings.modelIndex = 596;
  const drive::Timeline timeline = drive::Drive(settings);
  // The drive itself runs the patterns: no centre, and the right strobe never.
  for (const drive::Timeline::Frame& frame : timeline.frames) {
    for (std::size_t row = 0; row < timeline.rows.size(); ++row) {
      if (timeline.rows[row] == "siren_c" || timeline.rows[row] == "strobelight_r") {
        ASSERT_FALSE(frame.lit[row]) << timeline.rows[row] << " lit at " << frame.ms << " ms";
      }
    }
  }
  const picture::Scene scene = SceneOfFiles(drive::FilesOf(drive::SampleModel()));
  // The left siren phase, then the right one, each with the strobe at its own phase.
  CheckInstants(page, "patterned", {700u, 930u}, timeline, scene);
}

// A model with light stages: the drive steps through them, and the page
// says at each instant which stage runs.
TEST(Page, ThePageShowsWhichStageRuns) {
  const fs::path folder = Folder() / "staged";
  fs::create_directories(folder);
  const fs::path ini = folder / "Kestrune.ini";
  std::ofstream(ini) << "[Model 597]\nSirenPattern = l200 r200\nStrobePattern2 = l50 -50\nSirenPattern3 = c100\n";
  Options defaults = Defaults();
  defaults.svg = (folder / "preview.svg").string();
  std::ostringstream out, err;
  ASSERT_EQ(RunPreview({"--ini", ini.string(), "--model-id", "597"}, defaults, out, err, drive::Drive), 0) << err.str();
  const fs::path page = folder / "sample.html";
  // The stage key at 900, 1500 and 2700 ms; the lights off from 1800 to 2400 ms.
  struct Case {
    std::uint32_t ms;
    const char* shown;
  };
  const Case cases[] = {
      {700, "stage 1 of 3: siren pattern l200 r200, default strobes"},
      {1000, "stage 2 of 3: default sirens, strobe pattern l50 -50"},
      {2100, "stage 3 of 3: siren pattern c100, default strobes"},
      {2800, "stage 1 of 3: siren pattern l200 r200, default strobes"},
  };
  for (const Case& c : cases) {
    const std::string text = PageTextAt(page, c.ms, "staged-" + std::to_string(c.ms));
    EXPECT_NE(text.find(std::string("<span id=\"stage\">") + c.shown + "</span>"), std::string::npos)
        << c.ms << " ms: " << text.substr(text.find("<div id=\"controls\">"), 400);
  }
}

}  // namespace
}  // namespace cli
