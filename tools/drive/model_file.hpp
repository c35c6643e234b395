#pragma once
// A real model file and its texture dictionary for the preview: read with the
// modelfile readers, and the verdict on them as text.

#include <string>
#include <vector>

#include "modelfile/text_model.hpp"
#include "modelfile/model.hpp"
#include "verdict/verdict.hpp"
#include "verdict/words.hpp"

namespace preview {

// The dictionary that goes with a model file: the same name, ending in .txd.
std::string DictionaryBeside(const std::string& modelPath);

struct ModelFiles {
  modelfile::Model model;
  modelfile::Dictionary dictionary;
  std::vector<std::string> errors;  // the readers' messages; empty when both files read
};

ModelFiles ReadModelFiles(const std::string& modelPath, const std::string& dictionaryPath);

// A described model as if read from files: one frame per node at its
// position, with one object whose material shows the light texture.
ModelFiles FilesOf(const ModelDescription& description);

// The verdict's words (verdict/words.hpp) as aligned text: the table, one
// row per light node, then the whole-vehicle lines. For a car that never
// lights: the nodes found on one line, the lines that may explain why (names
// that miss by letter case or a letter), and the never-lights sentence.
std::string VerdictText(const modelfile::VerdictWords& words);
std::string VerdictText(const modelfile::Verdict& verdict);

}  // namespace preview
