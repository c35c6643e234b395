/* Is the i386 emulator good enough for wine? Wine reserves its address space
   with MAP_FIXED_NOREPLACE; an emulator that takes that address as a mere hint
   makes every wine start crawl for minutes. Exit 0 when a second mapping over
   an existing one is refused with EEXIST, as the kernel does. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <sys/mman.h>

int main(void) {
  const size_t size = 1 << 16;
  void* first = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (first == MAP_FAILED) return 2;
  void* second = mmap(first, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (second == MAP_FAILED && errno == EEXIST) return 0;
  fprintf(stderr, "mapping over %p gave %p (errno %d), not EEXIST\n", first, second, errno);
  return 1;
}
