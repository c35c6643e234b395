#pragma once
// A vehicle model described for a host: which nodes it has, which textures
// each node's materials show, and which light textures its dictionary holds.
// The one description of a model for every host: the test host
// (Game::DefineModel) and the tools' host in memory (MemoryHost::DefineModel)
// build from it, and verdict::HostModelOf makes it from a read model file.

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
