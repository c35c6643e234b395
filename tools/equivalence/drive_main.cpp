// The real plugin's side of the check that the light core built to
// WebAssembly lights what Kestrune.asi lights: every drive of the equivalence
// set run by the plugin in the test host, its frames written as
// "<case>.frames" into the folder given.
//   kestrune_equivalence_drive PACKAGE_INI OUT_FOLDER
#include <fstream>
#include <iostream>
#include <string>

#include "disk/disk.hpp"
#include "drive/drive.hpp"
#include "drive/equivalence_cases.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kestrune_equivalence_drive PACKAGE_INI OUT_FOLDER\n";
    return 2;
  }
  const disk::WholeFile ini = disk::ReadWholeFile(argv[1]);
  if (!ini.Read()) {
    std::cerr << disk::FaultLine(ini, argv[1]) << "\n";
    return 1;
  }
  const std::string& iniText = ini.bytes;
  const std::string folder = argv[2];
  int written = 0;
  for (const drive::EquivalenceCase& c : drive::EquivalenceCases(iniText)) {
    drive::DriveSettings settings = c.settings;
    settings.plugin = KESTRUNE_PLUGIN;
    std::string text;
    try {
      text = drive::FramesText(drive::Drive(settings));
    } catch (const std::exception& e) {
      std::cerr << c.name << ": " << e.what() << "\n";
      return 1;
    }
    const std::string path = folder + "/" + c.name + ".frames";
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::cerr << path << ": cannot be written\n";
      return 1;
    }
    ++written;
  }
  std::cout << written << " drives of the plugin written to " << folder << "\n";
  return written > 0 ? 0 : 1;
}
