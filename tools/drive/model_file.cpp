#include "drive/model_file.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <variant>

#include "modelfile/reader.hpp"

namespace preview {

namespace {

// Names inside the notes come straight from the files; control bytes in them
// must not reach the terminal.
std::string Printable(std::string text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return text;
}

}  // namespace

std::string DictionaryBeside(const std::string& modelPath) {
  return std::filesystem::path(modelPath).replace_extension(".txd").string();
}

ModelFiles ReadModelFiles(std::string_view modelBytes, std::string_view modelName, std::string_view dictionaryBytes,
                          std::string_view dictionaryName) {
  ModelFiles files;
  modelfile::ModelResult model = modelfile::ReadModel(modelBytes, modelName);
  if (auto* error = std::get_if<modelfile::ReadError>(&model)) {
    files.errors.push_back(error->message);
  } else {
    files.model = std::move(std::get<modelfile::Model>(model));
  }
  modelfile::DictionaryResult dictionary = modelfile::ReadDictionary(dictionaryBytes, dictionaryName);
  if (auto* error = std::get_if<modelfile::ReadError>(&dictionary)) {
    files.errors.push_back(error->message);
  } else {
    files.dictionary = std::move(std::get<modelfile::Dictionary>(dictionary));
  }
  return files;
}

ModelFiles FilesOf(const ModelDescription& description) {
  const DescribedFiles written = WriteDescribedFiles(description);
  return ReadModelFiles(written.model, description.name, written.dictionary, description.name);
}

namespace {

std::string NeverLightsText(const modelfile::Verdict& verdict) {
  std::string found;
  for (const modelfile::NodeReport& node : verdict.nodes) {
    if (!node.present) continue;
    found += (found.empty() ? "" : ", ") + std::string(node.name);
    if (node.objects == 0) found += " (no object)";
    else if (node.lightMaterials == 0) found += " (no light material)";
  }
  std::string text = "light nodes found: " + (found.empty() ? std::string("none") : found) + "\n";
  // The first three lines say what the cycles do, which is nothing here; the
  // rest name near misses, which may be the very reason.
  for (std::size_t i = 3; i < verdict.lines.size(); ++i) text += "- " + Printable(verdict.lines[i]) + "\n";
  return text + "verdict: " + verdict.neverLights + "\n";
}

// Columns of the table, padded with spaces on the right or the left; a longer
// text is left whole. (No streams: the checker page's WebAssembly build makes
// this text too, and streams would double its size.)
std::string Left(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

std::string VerdictText(const modelfile::Verdict& verdict) {
  if (!verdict.neverLights.empty()) return NeverLightsText(verdict);
  std::string text = Left("node", 15) + "found  objects  light materials  what the plugin does\n";
  for (const modelfile::NodeReport& node : verdict.nodes) {
    text += Left(node.name, 15) + Left(node.present ? "yes" : "no", 5);
    if (node.present) {
      text += Right(std::to_string(node.objects), 9) + Right(std::to_string(node.lightMaterials), 17);
    } else {
      text += Right("-", 9) + Right("-", 17);
    }
    text += "  " + Printable(node.note) + "\n";
  }
  text += "(light materials: material slots of the node's objects whose texture is \"" +
          std::string(modelfile::kLightTexture) + "\")\n";
  for (const std::string& line : verdict.lines) text += "- " + Printable(line) + "\n";
  return text;
}

}  // namespace preview
