// Counting and failing the plugin's heap calls; the system files point the
// plugin module's allocator entries at the functions built on these.
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "plugin_heap.hpp"
#include "plugin_heap_watch.hpp"

namespace testhost {

namespace {
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
std::atomic<long> failed{0};
std::atomic<long> attempts{0};
std::atomic<long> failAt{0};
void (*releaseHook)(void*) = nullptr;
void* releaseContext = nullptr;
bool inReleaseHook = false;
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
  if (block == nullptr) return;
  releases.fetch_add(1);
  if (releaseHook == nullptr || inReleaseHook) return;
  inReleaseHook = true;
  releaseHook(releaseContext);
  inReleaseHook = false;
}

void WhenPluginReleases(void (*hook)(void* context), void* context) {
  releaseHook = hook;
  releaseContext = context;
}

PluginHeapCounts PluginHeapCountsNow() {
  PluginHeapCounts counts;
  counts.allocations = allocations.load();
  counts.releases = releases.load();
  counts.failed = failed.load();
  return counts;
}

void* PluginMalloc(std::size_t size) {
  return RefusePluginAllocation() ? nullptr : CountPluginAllocation(std::malloc(size));
}

void* PluginCalloc(std::size_t count, std::size_t size) {
  return RefusePluginAllocation() ? nullptr : CountPluginAllocation(std::calloc(count, size));
}

void PluginFree(void* block) {
  CountPluginRelease(block);
  std::free(block);
}

void* PluginRealloc(void* block, std::size_t size) {
  if (block == nullptr) return PluginMalloc(size);
  if (size == 0) {
    PluginFree(block);
    return nullptr;
  }
  // A move of an existing block is neither a new block nor a released one.
  return RefusePluginAllocation() ? nullptr : std::realloc(block, size);
}

void FailPluginAllocation(long ordinal) {
  attempts.store(0);
  failAt.store(ordinal);
}

}  // namespace testhost
