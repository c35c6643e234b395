#pragma once
// Readers for the model file and the texture dictionary (clump.cpp and
// dictionary.cpp, over each object's reader). They never throw and never read
// outside the buffer: damage comes back as a ReadError, or where the reader
// reads past it (modelfile::Damage) in the model's or dictionary's `damage`.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "modelfile/chunks.hpp"
#include "modelfile/model.hpp"
#include "modelfile/places.hpp"

namespace modelfile {

// The one line that refuses a file of `size` bytes, or "" when it may be read.
std::string SizeRefusal(std::uint64_t size, std::string_view displayName);

// How many files the readers have read since the program started, model
// files and dictionaries apart: a test counts them to see a car read once.
struct ReadCounts {
  std::atomic<std::size_t> models{0}, dictionaries{0};
};
ReadCounts& Reads();

// `displayName` only labels error messages (usually the file name). A file
// that is plainly something else (an image, an archive, a text, the other of
// the two kinds) is named as what it is.
ModelResult ReadModel(std::string_view bytes, std::string_view displayName);
DictionaryResult ReadDictionary(std::string_view bytes, std::string_view displayName);

// The same, noting where the fields an edit may change stand; `places` is
// filled only for a file that reads.
ModelResult ReadModel(std::string_view bytes, std::string_view displayName, ModelPlaces& places);
DictionaryResult ReadDictionary(std::string_view bytes, std::string_view displayName, DictionaryPlaces& places);

}  // namespace modelfile
