#pragma once
// A vehicle model for the preview, described in a few lines of text:
//
//   # a comment, to the end of the line
//   node siren_l -0.55 -0.1 1.15
//   node siren_r
//   texture vehiclespclights
//   texture vehiclespclights_on
//   siren-pattern l200 r200
//
// One "node NAME" line per light node the model has (one of the eight names
// the plugin looks for), optionally followed by where the node sits in metres
// (x right, y forward, z up), and one "texture NAME" line per light texture
// its dictionary holds; optionally a "siren-pattern" and a "strobe-pattern"
// line with the phases the settings would give the model, and for its later
// light stages "siren-pattern2" to "strobe-pattern4". A node without a
// position takes its place on the standard light bar. Everything else is a
// mistake and is reported with the file name and line.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modelfile/model.hpp"

namespace drive {

// The light node names as strings, in their one order (modelfile::kLightNodeNames).
const std::vector<std::string>& LightNodeNames();

struct ModelDescription {
  std::string name;                // what the preview calls the model
  std::vector<std::string> nodes;  // in the order given
  std::map<std::string, modelfile::Vec3> positions;  // the nodes given a position
  bool offTexture = false;
  bool onTexture = false;
  std::string sirenPattern;  // as the settings would hold it; empty: the default cycle
  std::string strobePattern;
  // Light stages after the first, as the settings would hold them, in order.
  struct Stage {
    int number = 2;  // the number its keys carry
    std::string sirenPattern, strobePattern;
  };
  std::vector<Stage> laterStages;

  bool Patterned() const { return !sirenPattern.empty() || !strobePattern.empty() || !laterStages.empty(); }
  std::size_t StageCount() const { return 1 + laterStages.size(); }
  // Stage `index` (0 for the first) as the page and the drive's title name it,
  // e.g. "siren pattern l200 r200, default strobes".
  std::string StageText(std::size_t index) const;
};

// "FILE:LINE: what is wrong", or "FILE: what is wrong" when no line is at fault.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `fileName` only names the text in messages and in the model's name. The
// text comes as bytes: the front ends read the file.
ModelDescription ParseModelDescription(std::string_view text, const std::string& fileName);

// A position's coordinates lie within this many metres of the model's origin.
constexpr double kMaxCoordinate = 100;

// A model with all eight nodes and both textures.
ModelDescription SampleModel();

// Where a light node sits on the standard car: the siren nodes on a roof
// bar, the second siren set in the grille, the strobes at the headlights.
modelfile::Vec3 StandardPosition(const std::string& node);

// The node's own position if given, otherwise its standard one.
modelfile::Vec3 PositionOf(const ModelDescription& model, const std::string& node);

// The model file and texture dictionary a description stands for, so that
// it is checked and driven like any model file: the standard car's body as
// one object on the root frame, then one frame per node, in the order given,
// at its position, each with one object whose material shows the light
// texture; the dictionary holds the light textures listed. The patterns are
// no part of the files: see PatternSettings.
struct DescribedFiles {
  std::string model;
  std::string dictionary;
};
DescribedFiles WriteDescribedFiles(const ModelDescription& model);

// The description's patterns as the keys of its model's settings section
// would hold them ("SirenPattern2", "l200 r200"), stage by stage.
std::vector<std::pair<std::string, std::string>> PatternSettings(const ModelDescription& model);

}  // namespace drive
