#pragma once
// Readers for the model file and the texture dictionary. They never throw and
// never read outside the buffer: any damage comes back as a ReadError.

#include <string>
#include <string_view>

#include "modelfile/model.hpp"

namespace modelfile {

// `displayName` only labels error messages (usually the file name).
ModelResult ReadModel(std::string_view bytes, std::string_view displayName);
DictionaryResult ReadDictionary(std::string_view bytes, std::string_view displayName);

// Read the whole file at `path`, then parse it; the path labels errors.
ModelResult ReadModelFile(const std::string& path);
DictionaryResult ReadDictionaryFile(const std::string& path);

}  // namespace modelfile
