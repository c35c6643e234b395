#pragma once
// The plugin's own heap calls, seen from the test host: every allocation and
// release that the loaded plugin module makes is counted here, and one of its
// allocations can be made to fail. The system file behind it redirects the
// plugin module's own entries of the allocator (its import table on Windows,
// its relocations on Linux) when the module is loaded, before its start-up
// runs, and not the rest of the process.

namespace testhost {

struct PluginHeapCounts {
  long allocations = 0;  // blocks handed to the plugin (malloc, calloc, realloc of null, operator new)
  long releases = 0;     // blocks the plugin gave back (free or delete of non-null, realloc to 0)
  long failed = 0;       // allocations refused by FailPluginAllocation
  long Live() const { return allocations - releases; }
};

PluginHeapCounts PluginHeapCountsNow();

// The plugin's allocation number `ordinal`, counted from this call (1 is the
// next one), fails as an exhausted heap fails; every other one succeeds.
// 0 turns failing off.
void FailPluginAllocation(long ordinal);

// Calls `hook(context)` just before the plugin gives a block back, as the
// host may run while a plugin unloads; not again for what the plugin gives
// back while the hook runs. Null turns it off.
void WhenPluginReleases(void (*hook)(void* context), void* context);

}  // namespace testhost
