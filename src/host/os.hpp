#pragma once
// The few operating-system calls the plugin makes, behind one seam so that the
// rest of the code has no platform branches.

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Load base of the process's main module (the host executable).
std::uintptr_t MainModuleBase();

// Makes [address, address + size) execute-read-write; returns false if the
// system refuses. `oldProtection` receives what to hand back to RestoreProtection.
bool MakeWritable(void* address, std::size_t size, std::uint32_t& oldProtection);
void RestoreProtection(void* address, std::size_t size, std::uint32_t oldProtection);

// Tells the processor that code at [address, address + size) was written.
void FlushCode(const void* address, std::size_t size);

// A page of memory of this process for code, execute-read, apart from any
// module; null if the system has none to give.
void* AllocateCodePage(std::size_t size);
void FreeCodePage(void* page, std::size_t size);

// Full file name of the module that holds this code (the plugin, not the host),
// in the system's own form with backslashes; empty if it cannot be obtained.
std::string OwnModuleFileName();

// A name in that form turned into one the C++ library can open.
std::string NativePath(const std::string& systemName);

// Gives back what the C++ runtime built into this module keeps for its whole
// life (its reserve for exceptions thrown when the heap is exhausted), so that
// an unload leaves no heap block behind. Call it last, once nothing can throw.
// Does nothing where the runtime is shared with the process.
void ReleaseRuntimeReserves() noexcept;

// The 16-bit key state of a virtual-key code, as the system reports it for the
// calling thread: bit 15 set while the key is down.
std::int16_t KeyState(int virtualKey);

}  // namespace os
