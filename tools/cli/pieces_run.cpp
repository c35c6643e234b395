/*
 * Prints a model file's pieces one a line, and separately turns node-and-list pairs into the
 * mend's own records.
 */
#include "cli/pieces_run.hpp"

#include <variant>

#include "disk/disk.hpp"
#include "modelfile/reader.hpp"

namespace cli {

int RunPieces(const Options& options, std::ostream& out, std::ostream& err) {
  const disk::WholeFile file = disk::ReadWholeFile(options.model);
  if (!file.Read()) {
    err << disk::FaultLine(file, options.model) << "\n";
    return 1;
  }
  const modelfile::ModelResult read = modelfile::ReadModel(file.bytes, options.model);
  // Returning on an error here keeps the std::get below from throwing std::bad_variant_access.
  if (const auto* error = std::get_if<modelfile::ReadError>(&read)) {
    err << error->message << "\n";
    return 1;
  }
  for (const std::string& line : mend::PieceLines(std::get<modelfile::Model>(read))) out << line << "\n";
  return 0;
}

std::vector<mend::PiecesNode> PiecesNodes(const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<mend::PiecesNode> nodes;
  // Order and repeats are kept: a node given twice yields two entries, not one merged.
  for (const auto& [node, list] : given) {
    nodes.push_back({node, mend::PieceIdsOf(list)});
  }
  return nodes;
}

}  // namespace cli
