#pragma once
// A small pack of known cars, made with the project's writers: one that
// lights, one whose dictionary lacks the lit texture, one without light
// nodes, one with a cut model file, one without its dictionary, and one whose
// own siren pattern (in kSmallPackSettings) lights only its left siren.

#include <cstdint>
#include <string>
#include <vector>

#include "modelfile/testing/writer.hpp"
#include "archive/writer.hpp"

namespace pack::testing {

// A car with the named nodes, each carrying a light material.
inline std::string CarModel(const std::vector<std::string>& nodes) {
  namespace mw = modelfile::testing;
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}};
  desc.geometries = {{{{"body", ""}}, {}}, {{{"vehiclespclights", ""}}, {}}};
  desc.atomics = {{0, 0}};
  for (const std::string& node : nodes) {
    desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size()), 1});
    desc.frames.push_back({node, 0});
  }
  return mw::WriteModel(desc);
}

inline std::vector<archive::writer::File> SmallPack() {
  namespace mw = modelfile::testing;
  const std::string lit = mw::WriteDictionary({"body", "vehiclespclights", "vehiclespclights_on"});
  const std::string dark = mw::WriteDictionary({"body", "vehiclespclights"});
  return {
      {"copcarla.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
      {"copcarla.txd", lit},
      {"copcarsf.dff", CarModel({"siren_l", "siren_r"})},
      {"copcarsf.txd", dark},
      {"landstal.dff", CarModel({})},
      {"landstal.txd", lit},
      {"copcarvg.dff", CarModel({"siren_l"}).substr(0, 40)},
      {"copcarvg.txd", lit},
      {"copcarru.dff", CarModel({"siren_l"})},
      {"swatvan.dff", CarModel({"siren_l", "siren_r", "strobelight_l", "strobelight_r"})},
      {"SWATVAN.TXD", lit},
  };
}

inline const char* const kSmallPackList =
    "cars\n"
    "596, copcarla, copcarla, car\n"
    "597, copcarsf, copcarsf, car\n"
    "400, landstal, landstal, car\n"
    "598, copcarvg, copcarvg, car\n"
    "599, copcarru, copcarru, car\n"
    "601, swatvan, swatvan, car\n"
    "end\n";

inline const char* const kSmallPackSettings = "[Model 601]\nSirenPattern = l80 -40\n";

// Cars for the pack's mend: copcarfl's left siren in another letter case (a
// fix that needs no choice), copcarsf without a centre siren (a fix that
// waits for the frame to be picked), and copcarla, which needs nothing.
inline std::vector<archive::writer::File> MendPack() {
  const std::string lit = modelfile::writer::WriteDictionary({"body", "vehiclespclights", "vehiclespclights_on"});
  return {
      {"copcarla.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
      {"copcarla.txd", lit},
      {"copcarfl.dff", CarModel({"Siren_L", "siren_c", "siren_r"})},
      {"copcarfl.txd", lit},
      {"copcarsf.dff", CarModel({"siren_l", "siren_r"})},
      {"copcarsf.txd", lit},
  };
}

inline const char* const kMendPackList =
    "cars\n"
    "596, copcarla, copcarla, car\n"
    "597, copcarsf, copcarsf, car\n"
    "598, copcarfl, copcarfl, car\n"
    "end\n";

// A mod folder: the mend pack's archive beside loose files, polcar.dff and
// polcar.txd standing in for a car the archive lacks (its dictionary without
// the lit texture, which the mend makes), and spare.txd, which no car uses.
inline std::vector<archive::writer::File> ModFolderLoose() {
  namespace mw = modelfile::testing;
  const std::string dark = mw::Serialize(mw::PcDictionaryChunk({"body", "vehiclespclights"}));
  return {
      {"polcar.dff", CarModel({"siren_l", "siren_c", "siren_r"})},
      {"polcar.txd", dark},
      {"spare.txd", dark},
  };
}

inline const char* const kModFolderList =
    "cars\n"
    "596, copcarla, copcarla, car\n"
    "597, copcarsf, copcarsf, car\n"
    "598, copcarfl, copcarfl, car\n"
    "599, polcar, polcar, car\n"
    "end\n";

}  // namespace pack::testing
