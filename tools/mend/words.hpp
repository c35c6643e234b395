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

// A pack's car in its table: "mended: " and the fixes made (when `mended`),
// or "not mended: " and why when its mend was taken back (`refused`); then
// the fixes not made and the notes ("needs a choice: " before them when a
// choice is `waiting`); "" when nothing is to say.
std::string PackStatus(const std::vector<Fix>& fixes, const std::vector<std::string>& notes, bool mended,
                       bool waiting, std::string_view refused);
// Why the frame `name` is never renamed into the light node `node`
// (`reason`: which of the car's own parts it is), with the command that makes
// a new node from its pieces instead.
std::string RenameRefusedWords(std::string_view name, std::string_view reason, std::string_view node);
// Why the frames offered for a rename leave out the car's own parts, and
// what to do for a light inside one of them.
std::string PartsNotOffered(std::string_view node);

// "not mended: " and why.
std::string RefusedStatus(std::string_view why);

}  // namespace mend
