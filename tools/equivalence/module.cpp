// The light core's side of the check that the WebAssembly build lights what
// Kestrune.asi lights: every drive of the equivalence set run by the core
// over the model in memory, in this module. The caller (compare.mjs)
// writes the package's Kestrune.ini into memory it got from malloc, asks for
// the cases, then for the frames of each.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "drive/equivalence_cases.hpp"
#include "drive/simulate.hpp"

namespace {

std::vector<drive::EquivalenceCase> cases;
std::string result;  // the last frames or failure, kept until the next call

}  // namespace

extern "C" {

// The number of drives the package's ini text gives, or -1 with the reason
// in the result.
EMSCRIPTEN_KEEPALIVE int kestrune_equivalence_cases(const char* ini, std::size_t size) {
  try {
    cases = drive::EquivalenceCases(std::string_view(ini, size));
    return static_cast<int>(cases.size());
  } catch (const std::exception& e) {
    result = e.what();
    return -1;
  }
}

EMSCRIPTEN_KEEPALIVE const char* kestrune_equivalence_case_name(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= cases.size()) return nullptr;
  return cases[static_cast<std::size_t>(index)].name.c_str();
}

// Runs the drive and answers 1 with its frames in the result, or 0 with the
// reason it could not run.
EMSCRIPTEN_KEEPALIVE int kestrune_equivalence_run(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= cases.size()) {
    result = "no such case";
    return 0;
  }
  try {
    result = drive::FramesText(drive::Simulate(cases[static_cast<std::size_t>(index)].settings));
    return 1;
  } catch (const std::exception& e) {
    result = e.what();
    return 0;
  }
}

EMSCRIPTEN_KEEPALIVE const char* kestrune_equivalence_result() { return result.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kestrune_equivalence_result_size() { return result.size(); }

}  // extern "C"
