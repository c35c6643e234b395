/*
 * Counts heap traffic by standing in for the process's operator new and delete and, without the
 * address sanitizer, for the C library's malloc family. The C++ operators funnel into three
 * helpers that count the call and then go through malloc, posix_memalign or free, where the block
 * is counted once more, so a successful new raises both news and mallocs. Under the sanitizer its
 * hooks supply the block counts instead. The counters are never reset, so callers compare two
 * readings.
 */
#include "allocation_counter.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUNE_SANITIZED_HEAP 1
#endif
#endif

#ifdef KESTRUNE_SANITIZED_HEAP
// The sanitizer runtime's own entry point (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {

// Constant-initialized, so allocations made by static initializers that run earlier are counted
// and not wiped afterwards.
std::atomic<long> news{0};
std::atomic<long> deletes{0};
std::atomic<long> mallocs{0};
std::atomic<long> frees{0};

void* Allocate(std::size_t size) {
  news.fetch_add(1, std::memory_order_relaxed);
  // operator new must return a non-null pointer even for size 0, while malloc(0) may return null,
  // which would be taken here for exhausted memory.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  news.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  // posix_memalign refuses alignments below the pointer size, so on a 64-bit system a request for
  // 4 becomes 8. The larger of two powers of two is still a power of two.
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return p;
}

// Serves plain and aligned blocks alike, since free accepts what posix_memalign returned. Null
// leaves before the count, or deleting null pointers would pull Live() down.
void Release(void* p) {
  if (p == nullptr) return;
  deletes.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}

#ifdef KESTRUNE_SANITIZED_HEAP
// The sanitizer owns malloc; it tells of every block through these hooks.
void OnMalloc(const volatile void*, std::size_t) { mallocs.fetch_add(1, std::memory_order_relaxed); }
void OnFree(const volatile void*) { frees.fetch_add(1, std::memory_order_relaxed); }
// Installed during static initialization; blocks handed out before that are missing from mallocs,
// one more reason to use only differences.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
#endif

}  // namespace

namespace kestrune_reliability {

// The four loads are separate, so a thread that allocates meanwhile can show up in one count and
// not in another.
AllocationCounts CountsNow() {
  AllocationCounts counts;
  counts.news = news.load();
  counts.deletes = deletes.load();
  counts.mallocs = mallocs.load();
  counts.frees = frees.load();
  return counts;
}

bool BlocksAreOurOwn() {
#ifdef KESTRUNE_SANITIZED_HEAP
  return false;
#else
  return true;
#endif
}

}  // namespace kestrune_reliability

// --- The process's operator new and delete ---

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// A bad_alloc that left this noexcept function would end the process, so failure becomes null
// here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

#ifndef KESTRUNE_SANITIZED_HEAP
// --- The process's malloc and free, counted, on the C library's allocator ---
// (declared noexcept as the C library's headers declare them for C++)
extern "C" {
// The wrappers below must call these entry points: calling malloc or free by name would lead back
// into the wrappers without end.
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) noexcept {
  void* p = __libc_malloc(size);
  if (p != nullptr) mallocs.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void free(void* p) noexcept {
  if (p != nullptr) frees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  // When count times size overflows, the C library returns null, and nothing is counted.
  void* p = __libc_calloc(count, size);
  if (p != nullptr) mallocs.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* realloc(void* p, std::size_t size) noexcept {
  void* q = __libc_realloc(p, size);
  // A block came in where there was none, or went where none came back.
  if (p == nullptr && q != nullptr) mallocs.fetch_add(1, std::memory_order_relaxed);
  // A resized or moved block changes neither count, and a failed resize leaves the old block
  // alive. So realloc(nullptr, 100) adds one to mallocs, growing that block to 200 adds nothing,
  // and a resize to 0 that returns null adds one to frees.
  if (p != nullptr && q == nullptr && size == 0) frees.fetch_add(1, std::memory_order_relaxed);
  return q;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  void* p = __libc_memalign(alignment, size);
  if (p != nullptr) mallocs.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  // With 8-byte pointers, 4 fails the first test; 24 passes it but fails the second, as 24 & 23 is
  // 16. On an error *out stays untouched.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(std::size_t size) noexcept { return memalign(4096, size); }
}
#endif
