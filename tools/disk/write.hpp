#pragma once
// Files written by the front ends, never over what they read: each is written
// to a temporary file beside its place and renamed there once whole, so a
// failed or stopped write leaves no half file under the wanted name.

#include <string>
#include <vector>

#include "archive/rewrite.hpp"

namespace disk {

// "" when written, else the one line that says why not.
std::string WriteWholeFile(const std::string& path, const std::string& bytes);

// The pieces of a rewritten archive: slices of `source` (copied through a
// small buffer, holes of a sparse source kept as holes where the system
// allows) and bytes made anew. "" when written, else the line why not.
std::string WritePieces(const std::string& path, const std::string& source, const std::vector<pack::Piece>& pieces);

// True when the two paths name the same file (or the same place, when the
// second does not exist yet): an output that would overwrite an input.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace disk
