// Mending against what the plugin does: the mended files read back with the
// project's reader, every byte a fix does not touch is kept, and the real
// plugin in the test host lights the nodes a mend renamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "drive/drive.hpp"
#include "mend/mend.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/reader.hpp"
#include "modelfile/testing/writer.hpp"

namespace {

namespace w = modelfile::testing;

// Fits the check options' `runner`: it copies the settings, points the copy at the plugin that
// KESTRUNE_PLUGIN names, and drives that. The caller's settings stay as they were.
drive::Timeline PluginDrive(const drive::DriveSettings& settings, std::vector<std::string>* problems) {
  drive::DriveSettings withPlugin = settings;
  withPlugin.plugin = KESTRUNE_PLUGIN;
  return drive::Drive(withPlugin, problems);
}

// One extra frame of a test car. `x` is its offset from the centre line, negative on the left. The
// default texture is the light texture, so a part given only a name and a place already has a
// light material.
struct Part {
  std::string frame;
  float x = 0;
  std::string texture = "vehiclespclights";
};

// A body frame, then one frame per part with an object whose one material
// shows the part's texture.
std::string Model(const std::vector<Part>& parts) {
  // The chassis takes index 0 among frames, geometries and atomics, so the first part is at 1 in
  // each, the second at 2, and so on. Tests that index the result count on this.
  modelfile::Model desc;
  desc.frames.push_back({"chassis", -1, {0, 0, 0}});
  desc.geometries.push_back({{{"body", ""}}, {}});
  desc.atomics.push_back({0, 0});
  for (const Part& part : parts) {
    desc.frames.push_back({part.frame, 0, {part.x, 0, 1}});
    desc.geometries.push_back({{{part.texture, ""}}, {}});
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size() - 1),
                            static_cast<std::uint32_t>(desc.geometries.size() - 1)});
  }
  return w::WriteModel(desc);
}

// A PC dictionary whose textures carry pixels, as the game's do.
std::string Dictionary(const std::vector<std::string>& names, std::uint32_t platform = modelfile::raster::kD3D9) {
  return w::Serialize(w::PcDictionaryChunk(names, platform));
}

// Names come in the file's frame order. std::get throws if the bytes do not read as a model, which
// fails the test.
std::vector<std::string> FrameNames(const std::string& bytes) {
  std::vector<std::string> names;
  const modelfile::ModelResult read = modelfile::ReadModel(bytes, "car.dff");
  for (const auto& frame : std::get<modelfile::Model>(read).frames) {
    names.push_back(frame.name);
  }
  return names;
}

std::vector<std::string> TextureNames(const std::string& bytes) {
  return std::get<modelfile::Dictionary>(modelfile::ReadDictionary(bytes, "car.txd")).textures;
}

// What the verdict says lights, as opposed to what the timeline below shows lit.
std::set<std::string> LitNodes(const check::CheckResult& result) {
  std::set<std::string> lit;
  for (const auto& node : result.verdict.nodes) {
    if (node.lights) lit.insert(std::string(node.name));
  }
  return lit;
}

// Gathers the nodes lit in at least one frame of the drive. `frame.lit` runs parallel to
// `timeline.rows`, so the row's index names the node.
std::set<std::string> DrivenNodes(const check::CheckResult& result) {
  std::set<std::string> lit;
  for (const auto& frame : result.timeline.frames) {
    for (std::size_t r = 0; r < result.timeline.rows.size(); ++r) {
      if (frame.lit[r]) lit.insert(result.timeline.rows[r]);
    }
  }
  return lit;
}

TEST(MendCar, FixesWhatNeedsNoChoiceAndThePluginLightsTheRenamedNodes) {
  // Three things to mend in one car: the left node's name differs in letter case, the right one's
  // material already wears the lit texture, and the dictionary has no lit texture. The centre node
  // needs nothing.
  const std::string model = Model({{"Siren_L", -0.5f}, {"siren_c", 0}, {"siren_r", 0.5f, "VehiclesPCLights_on"}});
  const std::string dictionary = Dictionary({"vehiclespclights"});
  check::CheckOptions options;
  options.ms = 1200;
  options.runner = PluginDrive;
  const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", {}, options);
  ASSERT_EQ(mended.errors, std::vector<std::string>{});
  ASSERT_TRUE(mended.Offered());
  EXPECT_EQ(FrameNames(mended.model), (std::vector<std::string>{"chassis", "siren_l", "siren_c", "siren_r"}));
  EXPECT_EQ(TextureNames(mended.dictionary), (std::vector<std::string>{"vehiclespclights", "vehiclespclights_on"}));
  // The renamed left node and the right node whose material glowed all the
  // time now light in the real plugin's drive.
  EXPECT_EQ(DrivenNodes(*mended.after), (std::set<std::string>{"siren_l", "siren_c", "siren_r"}));
  EXPECT_EQ(LitNodes(*mended.after), (std::set<std::string>{"siren_l", "siren_c", "siren_r"}));
  std::vector<mend::FixKind> kinds;
  for (const mend::Fix& fix : mended.fixes) kinds.push_back(fix.kind);
  // The order is checked too: the node's fix, then the material's, then the one for the
  // dictionary.
  EXPECT_EQ(kinds, (std::vector<mend::FixKind>{mend::FixKind::NodeCase, mend::FixKind::LitMaterial,
                                              mend::FixKind::LitTextureMissing}));

  // The lit texture is the light texture brightened, alpha kept.
  const std::string& mendedDictionary = mended.dictionary;
  // The record starts with 8 bytes, the platform and the filter flags, ahead of the name, so the
  // read begins 8 bytes before the place where the name is found. rfind takes the last such place
  // in the dictionary.
  const std::size_t at = mendedDictionary.rfind("vehiclespclights_on");
  ASSERT_NE(at, std::string::npos);
  const auto native = modelfile::ReadNativeTexture(mendedDictionary.substr(at - 8));
  ASSERT_TRUE(std::holds_alternative<modelfile::NativeTexture>(native));
  const auto image = modelfile::DecodeLevel0(std::get<modelfile::NativeTexture>(native));
  ASSERT_TRUE(std::holds_alternative<modelfile::Image>(image));
  const auto& rgba = std::get<modelfile::Image>(image).rgba;
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<std::uint8_t>{0x9F, 0x9F, 0x9F, 0x40}));
}

TEST(MendCar, AMissingNodeWaitsForTheFramePickedAndLightsOnceGiven) {
  // No frame here is called siren_l, and lightbar_l wears a texture of its own, so lighting the
  // left node takes two choices: a frame to rename and a texture to replace.
  const std::string model = Model({{"door_lf", -0.9f, "body"}, {"lightbar_l", -0.5f, "lamp"}, {"siren_c", 0},
                                   {"bumper", 0.0f, "body"}});
  const std::string dictionary = Dictionary({"vehiclespclights", "vehiclespclights_on"});
  const mend::Mended waiting = mend::MendCar(model, "car.dff", dictionary, "car.txd");
  ASSERT_EQ(waiting.errors, std::vector<std::string>{});
  const mend::Fix* left = nullptr;
  for (const mend::Fix* fix : waiting.Waiting()) {
    if (fix->kind == mend::FixKind::NodeMissing && fix->node == "siren_l") left = fix;
  }
  ASSERT_NE(left, nullptr);
  // front() is undefined on an empty list, so the size is asserted first. Two or more options also
  // show that the ranking had something to order.
  ASSERT_GE(left->options.size(), 2u);
  EXPECT_EQ(left->options.front(), "lightbar_l") << "a frame named like the light, left of the centre line, first";
  EXPECT_FALSE(waiting.Changed()) << "nothing to make without a choice";

  mend::Choices choices;
  // The node comes first, then the frame that becomes it; for textures, the old name and then the
  // new.
  choices.nodes = {{"siren_l", "lightbar_l"}};
  choices.materialTextures = {{"lamp", "vehiclespclights"}};
  const mend::Mended mended = mend::MendCar(model, "car.dff", dictionary, "car.txd", choices);
  ASSERT_EQ(mended.errors, std::vector<std::string>{});
  ASSERT_TRUE(mended.Offered());
  // Index 2 is lightbar_l: chassis is 0 and door_lf is 1. Renaming a frame leaves its place alone.
  EXPECT_EQ(FrameNames(mended.model)[2], "siren_l");
  EXPECT_EQ(LitNodes(*mended.after), (std::set<std::string>{"siren_l", "siren_c"}));
  EXPECT_EQ(mended.dictionary, dictionary) << "a dictionary that needs nothing keeps its bytes";
}

TEST(MendCar, LeavesAloneWhatItMustNotTouch) {
  const std::string model = Model({{"door_lf", -0.9f, "body"}});
  const std::string dictionary = Dictionary({"body"});
  // Each case expects both files back byte for byte, whether the reason is an error, a note or
  // nothing to do.
  const struct {
    const char* what;
    std::string model, dictionary;
    mend::Choices choices;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
  } cases[] = {
      {"a car with no light node, given none", model, dictionary, {}, {}, {}},
      {"a frame that is not there", model, dictionary, {{{"siren_l", "roof"}}, {}},
       {"car.dff has no frame named \"roof\""}, {}},
      {"a texture no material uses", model, dictionary, {{}, {{"lamp", "vehiclespclights"}}},
       {"no material of car.dff uses the texture \"lamp\""}, {}},
      {"a name that is no light node's", model, dictionary, {{{"siren_x", "door_lf"}}, {}},
       {"\"siren_x\" is not a light node's name"}, {}},
      {"a console's dictionary", Model({{"siren_l", -0.5f}}), Dictionary({"body"}, modelfile::raster::kPS2), {}, {},
       {"car.txd is a PS2 dictionary; it is left alone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const mend::Mended mended = mend::MendCar(c.model, "car.dff", c.dictionary, "car.txd", c.choices);
    EXPECT_EQ(mended.errors, c.errors);
    EXPECT_EQ(mended.notes, c.notes);
    EXPECT_EQ(mended.model, c.model);
    EXPECT_EQ(mended.dictionary, c.dictionary);
    EXPECT_FALSE(mended.Offered());
  }
  // Forty bytes cut the model off before its end. Only "; not mended" is looked for, so the rest
  // of the message may be worded freely.
  const mend::Mended damaged = mend::MendCar(model.substr(0, 40), "car.dff", dictionary, "car.txd");
  ASSERT_EQ(damaged.errors.size(), 1u);
  EXPECT_NE(damaged.errors[0].find("; not mended"), std::string::npos) << damaged.errors[0];
}

}  // namespace
