#pragma once
// The small jump through which a patched site reaches its stub: `jmp [cell]`,
// in a page of memory of its own rather than in this module. A site that
// another module redirects after us leads there through that module; at unload
// the cell is turned to the site's former target and the page is left behind,
// so the other module's chain still ends at the host's step once this module's
// code is gone.

#include <cstdint>

namespace host {

struct Thunk {
  std::uintptr_t code = 0;  // 0: none
};

// A thunk leading to `target`, or one with no code when no page can be had.
Thunk MakeThunk(std::uintptr_t target) noexcept;

// Puts a thunk's memory back; the page goes when its last thunk does.
void ReleaseThunk(Thunk thunk) noexcept;

// Turns a thunk to `target` for good: it and its page stay for the life of
// the process.
void LeaveThunkTo(Thunk thunk, std::uintptr_t target) noexcept;

}  // namespace host
