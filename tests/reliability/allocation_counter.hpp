#pragma once
// Counts heap allocations and releases that the plugin makes. On Linux every
// one of the process, the plugin's included: operator new and delete are
// replaced in the test program (which exports them, so the loaded plugin binds
// to them too), and malloc and free are counted through the sanitizer's hooks
// or, without one, by wrapping the C library's own allocator. On Windows the
// plugin's own, through the test host's watch of its heap calls.

namespace kestrune_reliability {

struct AllocationCounts {
  long news = 0;     // operator new, every form
  long deletes = 0;  // operator delete of a non-null pointer, every form
  long mallocs = 0;  // blocks handed out by the C allocator (operator new's own included)
  long frees = 0;

  long Live() const { return news - deletes; }
  long LiveBlocks() const { return mallocs - frees; }
};

AllocationCounts CountsNow();

// Whether the C allocator's blocks tell about this program alone. Under the
// sanitizer they do not: its runtime adds an exit handler of its own, never
// released, for every one a loaded module registers, and the C library
// allocates blocks for them.
bool BlocksAreOurOwn();

}  // namespace kestrune_reliability
