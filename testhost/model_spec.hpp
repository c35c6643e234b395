#pragma once
// A vehicle model described for a host: which nodes it has, which textures
// each node's materials show, and which light textures its dictionary holds.
// Plain data, so that hosts other than the test host can take it too.

#include <string>
#include <vector>

namespace testhost {

// Which texture a material of a node shows.
enum class Shows { OffTexture, OnTexture, Other };

struct NodeSpec {
  std::string name;
  // One geometry per entry, each with its materials.
  std::vector<std::vector<Shows>> geometries{{Shows::OffTexture}};
};

struct ModelSpec {
  std::vector<NodeSpec> nodes;
  bool offTexture = true;  // dictionary holds "vehiclespclights"
  bool onTexture = true;   // dictionary holds "vehiclespclights_on"
};

}  // namespace testhost
