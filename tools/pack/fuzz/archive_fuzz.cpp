// libFuzzer entry: any bytes as the start of a model archive, of their own
// size or larger (the first byte stretches the file, as if the data went on),
// and as a version 1 directory file: every entry kept must lie inside the
// file and its name must be unique, and the reader must ask for no byte past
// the file or past the directory. What is kept pairs without the vehicle list.
// Built and run by scripts/fuzz (fuzz/CMakeLists.txt), from the archives the
// pack tests read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "archive/archive.hpp"
#include "text/text.hpp"
#include "archive/files.hpp"
#include "pack/pairing.hpp"

namespace {

void Check(const archive::Directory& directory, std::uint64_t fileSize) {
  std::set<std::string> names;
  for (const archive::Entry& entry : directory.entries) {
    if (entry.offset > fileSize || entry.size > fileSize - entry.offset) std::abort();
    if (entry.name.empty() || entry.name.size() >= archive::kNameBytes) std::abort();
    if (!names.insert(text::Lower(entry.name)).second) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::uint64_t fileSizes[] = {size, size + (size ? data[0] : 0) * archive::kSectorBytes * 37};
  for (const std::uint64_t fileSize : fileSizes) {
    std::string_view head = bytes.substr(0, archive::kHeaderBytes);
    archive::Directory directory = archive::ReadDirectory(head, fileSize, "fuzz.img", size % 2 ? "fuzz.dir" : "");
    for (int asked = 0; directory.need; ++asked) {
      // One ask for the header, one for the directory: never a third.
      if (asked == 2 || directory.need > fileSize || directory.need <= head.size()) std::abort();
      if (directory.need > bytes.size()) break;  // beyond this input: not read
      head = bytes.substr(0, static_cast<std::size_t>(directory.need));
      directory = archive::ReadDirectory(head, fileSize, "fuzz.img", size % 2 ? "fuzz.dir" : "");
    }
    Check(directory, fileSize);
    std::vector<pack::Stored> files;
    pack::AddArchive(files, 0, "fuzz.img", directory);
    (void)pack::Pair(files, nullptr);
  }
  const archive::Directory version1 = archive::ReadVersion1Directory(bytes, "fuzz.dir", fileSizes[1], "fuzz.img");
  Check(version1, fileSizes[1]);
  return 0;
}
