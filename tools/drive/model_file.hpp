#pragma once
// A real model file and its texture dictionary for the preview: read from
// their bytes with the modelfile readers, and the verdict on them as text.

#include <string>
#include <string_view>
#include <vector>

#include "drive/text_model.hpp"
#include "modelfile/model.hpp"
#include "verdict/verdict.hpp"
#include "verdict/words.hpp"

namespace drive {

// The dictionary that goes with a model file: the same name, ending in .txd.
std::string DictionaryBeside(const std::string& modelPath);

struct ModelFiles {
  modelfile::Model model;
  modelfile::Dictionary dictionary;
  std::vector<std::string> errors;  // the readers' messages; empty when both files read
};

// Both read, even when the first fails, so that one run names every fault;
// the names label the messages.
ModelFiles ReadModelFiles(std::string_view modelBytes, std::string_view modelName, std::string_view dictionaryBytes,
                          std::string_view dictionaryName);

// A described model as read from the files it stands for (WriteDescribedFiles).
ModelFiles FilesOf(const ModelDescription& description);

// The verdict's words (verdict/words.hpp) as aligned text: the table, one
// row per light node, then the whole-vehicle lines. For a car that never
// lights: the nodes found on one line, the lines that may explain why (names
// that miss by letter case or a letter), and the never-lights sentence.
std::string VerdictText(const verdict::VerdictWords& words);
std::string VerdictText(const verdict::Verdict& verdict);

}  // namespace drive
