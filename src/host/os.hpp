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

// Reads the start of the file `systemName` (a name in that form) as bytes,
// nothing translated: at most `limit` bytes go into `bytes`, in one allocation
// of no more than that, and `fileSize` receives the whole file's size. The file
// is shared with every other reader and writer while it is read, and closed on
// return. False, with `bytes` empty, when it cannot be opened or read.
bool ReadFileStart(const std::string& systemName, std::size_t limit, std::string& bytes, std::uint64_t& fileSize);

// A file the plugin writes; kNoFile when none is open.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Creates `name` for writing, or cuts an existing one to nothing, shared with
// every other reader and writer; kNoFile when that cannot be done.
FileHandle CreateOutputFile(const char* name);
// Opens `name` for writing at its end, creating it when missing, shared the same way.
FileHandle AppendOutputFile(const char* name);
// Writes all `size` bytes at once; false when the system took fewer.
bool WriteBytes(FileHandle file, const char* bytes, std::size_t size);
void CloseFile(FileHandle file);

// The system's line end in text files: CR LF on Windows, LF elsewhere.
extern const char* const kTextLineEnd;

// Gives back what the C++ runtime built into this module keeps for its whole
// life (its reserve for exceptions thrown when the heap is exhausted), so that
// an unload leaves no heap block behind. Call it last, once nothing can throw.
// Does nothing where the runtime is shared with the process.
void ReleaseRuntimeReserves() noexcept;

// The 16-bit key state of a virtual-key code, as the system reports it for the
// calling thread: bit 15 set while the key is down.
std::int16_t KeyState(int virtualKey);

}  // namespace os
