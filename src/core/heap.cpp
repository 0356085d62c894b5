#include "core/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace plinthor {

void prepareHeap() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return;
#else
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  constexpr int kStep = 32 << 20;  // each extension of the heap
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, kStep);
  mallopt(M_TRIM_THRESHOLD, 2 * kStep);
  mallopt(M_MMAP_THRESHOLD, kStep);
  // A block this large comes from the start of the heap's free top, which
  // the allocator then extends by the pad above, so the span advised below
  // is mapped when madvise runs.
  auto* const probe = static_cast<char*>(malloc(kHugePage));
  if (probe == nullptr) return;
  const auto top = reinterpret_cast<std::uintptr_t>(probe);
  // The allocator has written its bookkeeping just below the block and just
  // past its end; a huge-page unit with a small page already in it keeps
  // being filled with small pages, one fault each. The first unit past both
  // writes is untouched: later allocations start there.
  const auto from = (top + kHugePage + 64 + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
  if (to <= from) {
    free(probe);
    return;
  }
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  free(probe);
  // Hold the space up to that unit with a block that is never touched, so
  // no page is faulted in for it; it stays allocated for the process's life.
  void* volatile filler = malloc(from - top - 32);
  (void)filler;
#endif
}

}  // namespace plinthor
