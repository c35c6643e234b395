#pragma once
// The model writer as the tests use it, in the tests' own library: the
// writer's chunk trees (modelfile/writer.hpp), plus what only tests need:
// damaged files made on purpose, and every file they write kept for the
// fuzzers. A run of the tests with KESTRUNE_MODEL_CORPUS set to a folder
// leaves there every file written through Serialize, WriteModel and
// WriteDictionary here, damaged ones included: the model reader's fuzzer
// starts from them (scripts/fuzz), so its seeds follow the tests. Tests name
// this namespace where they would name the writer's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modelfile/model.hpp"
#include "modelfile/writer.hpp"

namespace modelfile::testing {

using namespace modelfile::writer;

// The writer's, with the bytes kept for the fuzzers.
std::string Serialize(const writer::Chunk& root);
std::string WriteModel(const Model& model);
std::string WriteDictionary(const std::vector<std::string>& textures);

// Where the first marked chunk (pre-order) starts once `root` is serialized:
// its header, or its data when headerless. Throws std::out_of_range if none.
std::size_t MarkedOffset(const writer::Chunk& root);

// A PC dictionary as the game's are: each texture a Texture Native of
// `platform` with pixels (2x2, grey, alpha 0x40), which a mend can read.
writer::Chunk PcDictionaryChunk(const std::vector<std::string>& textures, std::uint32_t platform = 9);

}  // namespace modelfile::testing
