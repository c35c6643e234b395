#include "cli/pieces_run.hpp"

#include <algorithm>
#include <variant>

#include "disk/disk.hpp"
#include "modelfile/reader.hpp"

namespace preview {

int RunPieces(const Options& options, std::ostream& out, std::ostream& err) {
  const disk::WholeFile file = disk::ReadWholeFile(options.model);
  if (!file.Read()) {
    err << disk::FaultLine(file, options.model) << "\n";
    return 1;
  }
  const modelfile::ModelResult read = modelfile::ReadModel(file.bytes, options.model);
  if (const auto* error = std::get_if<modelfile::ReadError>(&read)) {
    err << error->message << "\n";
    return 1;
  }
  for (const std::string& line : mend::PieceLines(std::get<modelfile::Model>(read))) out << line << "\n";
  return 0;
}

std::vector<mend::PiecesNode> PiecesNodes(const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<mend::PiecesNode> nodes;
  for (const auto& [node, list] : given) {
    mend::PiecesNode made{node, {}};
    std::size_t start = 0;
    while (start <= list.size()) {
      const std::size_t comma = std::min(list.find(',', start), list.size());
      if (comma > start) made.pieces.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
    nodes.push_back(std::move(made));
  }
  return nodes;
}

}  // namespace preview
