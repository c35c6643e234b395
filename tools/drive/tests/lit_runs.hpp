#pragma once
// Lit runs of a drive's timeline, as the drive tests compare them.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "drive/timeline.hpp"

namespace drive {

struct Lit {
  std::string node;
  std::uint32_t startMs, lengthMs;
  bool operator==(const Lit& other) const {
    return node == other.node && startMs == other.startMs && lengthMs == other.lengthMs;
  }
};

inline void PrintTo(const Lit& lit, std::ostream* out) { *out << lit.node << "@" << lit.startMs << "+" << lit.lengthMs; }

// The lit runs of the given nodes that begin in [fromMs, toMs), in order.
inline std::vector<Lit> RunsOf(const Timeline& timeline, const std::vector<std::string>& nodes, std::uint32_t fromMs,
                         std::uint32_t toMs) {
  std::vector<Lit> lit;
  for (const LitRun& run : LitRuns(timeline)) {
    const std::string& node = timeline.rows[run.row];
    if (run.startMs < fromMs || run.startMs >= toMs) continue;
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) continue;
    lit.push_back(Lit{node, run.startMs, run.lengthMs});
  }
  return lit;
}

}  // namespace drive
