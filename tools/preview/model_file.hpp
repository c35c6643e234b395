#pragma once
// A real model file and its texture dictionary for the preview: read with the
// modelfile readers, judged node by node, and turned into a test host model
// with the file's own frames, objects and materials.

#include <string>
#include <vector>

#include "game.hpp"
#include "modelfile/model.hpp"
#include "modelfile/verdict.hpp"

namespace preview {

// The dictionary that goes with a model file: the same name, ending in .txd.
std::string DictionaryBeside(const std::string& modelPath);

struct ModelFiles {
  modelfile::Model model;
  modelfile::Dictionary dictionary;
  std::vector<std::string> errors;  // the readers' messages; empty when both files read
};

ModelFiles ReadModelFiles(const std::string& modelPath, const std::string& dictionaryPath);

// One node per named frame (unnamed ones cannot be looked up), one geometry
// per object attached to it, each material showing the light texture, the lit
// texture or something else by its exact texture name.
testhost::ModelSpec HostModelOf(const modelfile::Model& model, const modelfile::Dictionary& dictionary);

// The verdict as a table, one row per light node, then the whole-vehicle lines.
std::string VerdictText(const modelfile::Verdict& verdict);

}  // namespace preview
