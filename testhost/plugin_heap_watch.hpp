#pragma once
// Between the test host's module loader, the system file that redirects the
// plugin module's allocator entries, and the counters of plugin_heap.hpp.

#include <cstddef>
#include <string>

namespace testhost {

// Before the plugin file at `path` is loaded: watch it from its start-up on
// where the system tells of a module before running its start-up.
void WatchPluginLoad(const std::string& path);
// After the load (null if it failed): the module's allocator entries lead to
// the counting functions from now on.
void PluginLoaded(void* module);

// For the counting functions: whether this attempt is the one to refuse (it
// then sets errno as an exhausted heap does), and the counts themselves.
bool RefusePluginAllocation();
void* CountPluginAllocation(void* block);  // returns the block
void CountPluginRelease(void* block);

// What the plugin module's entries of the C allocator lead to: the C
// library's own functions, counted and failed as above.
void* PluginMalloc(std::size_t size);
void* PluginCalloc(std::size_t count, std::size_t size);
void PluginFree(void* block);
void* PluginRealloc(void* block, std::size_t size);

}  // namespace testhost
