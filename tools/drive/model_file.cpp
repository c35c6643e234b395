#include "drive/model_file.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <variant>

#include "modelfile/reader.hpp"
#include "text/text.hpp"

namespace drive {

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

std::string NeverLightsText(const verdict::VerdictWords& words) {
  std::string text = Printable(words.found) + "\n";
  for (const std::string& hint : words.hints) text += "- " + Printable(hint) + "\n";
  return text + "verdict: " + Printable(words.neverLights) + "\n";
}

// The table's columns: at least this wide, padded with spaces on the right
// (text) or the left (counts); a longer text is left whole, and the last
// column is not padded. (No streams: the checker page's WebAssembly build
// makes this text too, and streams would double its size.)
struct Column {
  std::size_t width;
  bool right;
};
constexpr Column kColumns[] = {{15, false}, {5, false}, {9, true}, {17, true}};

std::string Padded(const std::string& text, const Column& column) {
  if (text.size() >= column.width) return text;
  const std::string pad(column.width - text.size(), ' ');
  return column.right ? pad + text : text + pad;
}

std::string TableLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c < std::size(kColumns)) {
      line += Padded(cells[c], kColumns[c]);
    } else {
      line += "  " + Printable(cells[c]);
    }
  }
  return line + "\n";
}

}  // namespace

std::string VerdictText(const verdict::VerdictWords& words) {
  if (!words.neverLights.empty()) return NeverLightsText(words);
  std::string text = TableLine(words.head);
  for (const std::vector<std::string>& row : words.rows) text += TableLine(row);
  text += words.legend + "\n";
  for (const std::string& line : words.lines) text += "- " + Printable(line) + "\n";
  return text;
}

std::string VerdictText(const verdict::Verdict& verdict) { return VerdictText(verdict::WordVerdict(verdict)); }

}  // namespace drive
