// Writes the sample car's two files for the checker page to carry (node runs
// this at the page's build):  sample_files MODEL.dff DICTIONARY.txd
// The page carries the files' bytes, a few kilobytes gzipped, rather than the
// code that draws them, which is ten times that.
#include <cstdio>
#include <string>

#include "sample/sample_car.hpp"

namespace {

bool Write(const char* path, const std::string& bytes) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: sample_files MODEL.dff DICTIONARY.txd\n");
    return 2;
  }
  const sample::SampleFiles files = sample::WriteSampleCar();
  if (!Write(argv[1], files.model) || !Write(argv[2], files.dictionary)) {
    std::fprintf(stderr, "sample_files: cannot write %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
