// On Windows the plugin's own heap calls are counted by the test host, which
// redirects the plugin module's imports of the C runtime's allocator from its
// start-up on. Its operator new reaches the heap through malloc, so each block
// counts once, as a block and as an object.
#include "allocation_counter.hpp"
#include "plugin_heap.hpp"

namespace kestrune_reliability {

AllocationCounts CountsNow() {
  const testhost::PluginHeapCounts heap = testhost::PluginHeapCountsNow();
  AllocationCounts counts;
  counts.news = counts.mallocs = heap.allocations;
  counts.deletes = counts.frees = heap.releases;
  return counts;
}

bool BlocksAreOurOwn() { return true; }

}  // namespace kestrune_reliability
