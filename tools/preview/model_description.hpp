#pragma once
// A vehicle model for the preview, described in a few lines of text:
//
//   # a comment, to the end of the line
//   node siren_l
//   node siren_r
//   texture vehiclespclights
//   texture vehiclespclights_on
//   siren-pattern l200 r200
//
// One "node NAME" line per light node the model has (one of the eight names
// the plugin looks for) and one "texture NAME" line per light texture its
// dictionary holds; optionally a "siren-pattern" and a "strobe-pattern" line
// with the phases the settings would give the model. Everything else is a
// mistake and is reported with the file name and line.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

// The light node names, in the order the timeline shows them.
const std::vector<std::string>& LightNodeNames();

constexpr const char* kOffTextureName = "vehiclespclights";
constexpr const char* kOnTextureName = "vehiclespclights_on";

struct ModelDescription {
  std::string name;                // what the preview calls the model
  std::vector<std::string> nodes;  // in the order given
  bool offTexture = false;
  bool onTexture = false;
  std::string sirenPattern;  // as the settings would hold it; empty: the default cycle
  std::string strobePattern;
};

// "FILE:LINE: what is wrong", or "FILE: what is wrong" when no line is at fault.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `fileName` only names the text in messages and in the model's name.
ModelDescription ParseModelDescription(std::string_view text, const std::string& fileName);
ModelDescription ReadModelDescription(const std::string& path);

// A model with all eight nodes and both textures.
ModelDescription SampleModel();

// The model's nodes in timeline order.
std::vector<std::string> TimelineRows(const ModelDescription& model);

}  // namespace preview
