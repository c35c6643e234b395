#pragma once
// The plugin's own light code run over a model in the tools' host in memory,
// drawing by drawing at every millisecond, and what it was seen to do with
// each light node: how often the plugin lit it and for how long. The verdict
// takes which nodes light, how often and how long from these runs; the words
// for why (a cycle that stalls, a name tried first) are its own.

#include <array>
#include <cstddef>
#include <cstdint>

#include "modelfile/model.hpp"
#include "testhost/model_spec.hpp"
#include "verdict/verdict.hpp"

namespace verdict {

struct NodeSeen {
  std::size_t runs = 0;        // separate stretches of drawings it was lit in
  std::uint32_t longestMs = 0;  // the longest, from its first drawing to the one it stepped in
  std::uint32_t firstMs = 0;    // the first, measured alike; 0: a single drawing
};

// Per light node, in kNodeNames order.
using LightsSeen = std::array<NodeSeen, kNodeNames.size()>;

// The model as it is (its host view, HostModelOf): its own frames, objects,
// materials and dictionary, with these patterns (null: the default cycles),
// the lights switched on at the start and watched for `ms`.
LightsSeen WatchModel(const testhost::ModelSpec& host, const Patterns& patterns, std::uint32_t ms);

// The model's node names alone (`names`, NodeNamesOf its host view), so that the runs
// show which nodes the cycles reach rather than what the model lets show:
// with the default cycles, and with patterns that visit each siren and strobe
// position in turn, which shows the node that serves each position. The
// lights come on at clock `switchOnAt`: at 0 the first phases run their whole
// length; later, as in a game that has run a while, the default cycles show
// what the plugin does with the first phase after switching on.
LightsSeen WatchDefaultCycles(const testhost::ModelSpec& names, std::uint32_t ms, std::uint32_t switchOnAt = 0);
LightsSeen WatchPositions(const testhost::ModelSpec& names, std::uint32_t ms);

}  // namespace verdict
