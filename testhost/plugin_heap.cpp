// Counting and failing the plugin's heap calls; the system files point the
// plugin module's allocator entries at the functions built on these.
#include <atomic>
#include <cerrno>

#include "plugin_heap.hpp"
#include "plugin_heap_watch.hpp"

namespace testhost {

namespace {
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
std::atomic<long> failed{0};
std::atomic<long> attempts{0};
std::atomic<long> failAt{0};
}  // namespace

bool RefusePluginAllocation() {
  const long target = failAt.load();
  if (target == 0 || attempts.fetch_add(1) + 1 != target) return false;
  failAt.store(0);
  failed.fetch_add(1);
  errno = ENOMEM;
  return true;
}

void* CountPluginAllocation(void* block) {
  if (block != nullptr) allocations.fetch_add(1);
  return block;
}

void CountPluginRelease(void* block) {
  if (block != nullptr) releases.fetch_add(1);
}

PluginHeapCounts PluginHeapCountsNow() {
  PluginHeapCounts counts;
  counts.allocations = allocations.load();
  counts.releases = releases.load();
  counts.failed = failed.load();
  return counts;
}

void FailPluginAllocation(long ordinal) {
  attempts.store(0);
  failAt.store(ordinal);
}

}  // namespace testhost
