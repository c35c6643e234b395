#pragma once
// A model archive with some entries given new bytes, described as the pieces
// to write one after the other: slices of the original file and bytes made
// anew. Nothing of the original is ever held whole: the command line copies
// each slice through a small buffer, the page hands the slices to a Blob.
//
// Version 2 only. The directory keeps its place and every byte but the offset
// and sizes of a replaced entry; everything after it is the original file as
// it is, up to its last whole sector; the replaced entries' new bytes follow,
// each from a sector of its own. The old bytes of a replaced entry stay where
// they were, unlisted. A damaged archive is refused, replacements or none:
// entries that share bytes (but for one entry listed twice), an entry over
// the directory, and an entry past the end, where the new bytes go.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace archive {

struct Segment {
  bool original = false;     // a slice of the original archive: `offset`, `size`
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string bytes;         // otherwise these bytes
  std::uint64_t Size() const { return original ? size : bytes.size(); }
};

struct Replacement {
  std::size_t index = 0;  // the entry's place in the directory
  std::string bytes;
};

// `head`: the archive's first bytes, at least its whole directory. Fails with
// the line to show when the head is not a sound version 2 directory, an index
// is not in it or repeats, the archive is damaged (each entry at fault named
// with its sectors), or an entry would not fit the directory's fields.
std::variant<std::vector<Segment>, std::string> RewriteVersion2(std::string_view head, std::uint64_t archiveSize,
                                                                const std::vector<Replacement>& replacements);

}  // namespace archive
