#pragma once
// `--model car.dff --pieces`: the car's pieces, one a line, by the ids that
// `--new-node NODE=PIECE` takes.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "mend/pieces_mend.hpp"

namespace cli {

int RunPieces(const Options& options, std::ostream& out, std::ostream& err);

// Each `--new-node` as its node and its comma-separated pieces.
std::vector<mend::PiecesNode> PiecesNodes(const std::vector<std::pair<std::string, std::string>>& given);

}  // namespace cli
