/*
 * Builds a changed copy of a file's bytes in two passes: chunk sizes are patched while the header
 * offsets still hold, then the patched copy is stitched together with the new bytes in offset
 * order.
 */
#include "modelfile/places.hpp"

#include <algorithm>
#include <map>

#include "text/bytes.hpp"

namespace modelfile {

std::string_view At(std::string_view bytes, const FileSpan& place) { return bytes.substr(place.at, place.size); }

std::int64_t SplicedGrowth(const std::vector<Splice>& splices) {
  std::int64_t growth = 0;
  for (const Splice& s : splices) growth += static_cast<std::int64_t>(s.bytes.size()) - static_cast<std::int64_t>(s.place.size);
  return growth;
}

std::string Spliced(std::string_view bytes, std::vector<Splice> splices) {
  std::stable_sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
    if (a.place.at != b.place.at) return a.place.at < b.place.at;
    return a.place.chunks.size() > b.place.chunks.size();
  });
  // A chunk header lies inside no splice, so the sizes are set in the
  // original bytes before the splices move them.
  std::map<std::size_t, std::int64_t> growth;
  for (const Splice& s : splices) {
    for (const std::size_t header : s.place.chunks) {
      // Splices under one header add up, so its size is written once: one that gains 10 bytes and
      // one that loses 4 leave +6.
      growth[header] += static_cast<std::int64_t>(s.bytes.size()) - static_cast<std::int64_t>(s.place.size);
    }
  }
  std::string sized(bytes);
  for (const auto& [header, grown] : growth) {
    text::binary::SetU32(sized, header + 4, static_cast<std::uint32_t>(text::binary::U32At(sized, header + 4) + grown));
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(sized.size()) + SplicedGrowth(splices)));
  std::size_t pos = 0;
  for (const Splice& s : splices) {
    // Copies the untouched bytes since the last splice. This needs sorted places that do not
    // overlap, or the unsigned subtraction would wrap.
    out.append(sized, pos, s.place.at - pos);
    out += s.bytes;
    pos = s.place.at + s.place.size;
  }
  out.append(sized, pos, std::string::npos);
  return out;
}

}  // namespace modelfile
