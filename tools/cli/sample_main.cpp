// Writes the sample car into a folder: FOLDER/sample.dff and FOLDER/sample.txd,
// both staged before either is put in place. scripts/run drives it when it
// is given no car.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "disk/write.hpp"
#include "sample/sample_car.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: kestrune_sample FOLDER (writes FOLDER/sample.dff and FOLDER/sample.txd)\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "kestrune_sample: cannot make " << folder.string() << ": " << error.message() << "\n";
    return 1;
  }
  const sample::SampleFiles files = sample::WriteSampleCar();
  disk::Staging staging;
  staging.Stage((folder / sample::kModelName).string(), files.model);
  staging.Stage((folder / sample::kDictionaryName).string(), files.dictionary);
  if (const std::string fault = staging.PutInPlace(); !fault.empty()) {
    std::cerr << "kestrune_sample: " << fault << "\n";
    return 1;
  }
  return 0;
}
