#pragma once
// The words of a mend, written once: what each fix changes (or why it is not
// made), what the mend comes to, and the statuses the command line, the
// checker page's Mend panel and the pack's table show. The mend returns
// facts (mend.hpp); the front ends only print these.

#include <string>
#include <string_view>
#include <vector>

#include "mend/mend.hpp"

namespace mend {

// What the fix changes; for a fix that waits for a choice, what to pick; for
// one whose textures could not be written, that it is not made and why.
std::string Words(const Fix& fix);

// "siren_l: 1 light material before, 3 after".
std::string Words(const LightMaterialChange& change);

// The command line's report of a mend, line by line: each fix ("mended: …",
// "needs a choice: …" with what to choose from and the option that picks,
// "not mended: …"), the light materials that change, the notes, or "nothing
// to mend".
std::string CommandLineWords(const Mended& mended);

// A fix's state as the Mend panel shows it: "made", "waits for a pick" or
// "not made".
std::string StateWords(const Fix& fix);

// What the mend comes to, in one line under the Mend panel's fixes; "" after
// errors, or when fixes wait and nothing is said of them.
std::string OutcomeWords(const Mended& mended, std::string_view modelName, std::string_view dictionaryName);

// A pack's car: its fixes made (each Words), the fixes and notes that wait or
// were not made, in the order the mend gives them.
struct PackMendWords {
  std::string made, pending;
};
PackMendWords PackWords(const Mended& mended);
// The car's status in the pack's table: `first` ("mended: …", "not mended:
// …" or nothing), then what waits ("needs a choice: …" when a choice is
// waited for).
std::string PackStatus(const std::string& first, const std::string& pending, bool waiting);
std::string MendedStatus(const std::string& made);
std::string RefusedStatus(const std::string& why);

}  // namespace mend
