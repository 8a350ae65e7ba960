/*
 * Allocates large buffers on huge-page boundaries and hints the kernel to back them with huge
 * pages; smaller ones come from plain malloc.
 */
#include "util/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace tavimor {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(void* data, size_t bytes) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  // Start rounds up and end rounds down, so the hint covers whole huge pages inside the buffer and
  // touches no neighbouring memory.
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (data == nullptr || last <= first) return;
  // A refusal (no huge pages here) leaves ordinary pages, which work as well.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* allocate_huge(size_t bytes) {
  if (bytes < kHugePage) {
    // malloc(0) may return null, which would look like a failure.
    void* small = std::malloc(bytes == 0 ? 1 : bytes);
    if (small == nullptr) throw std::bad_alloc();
    return small;
  }
  // Keeps the rounding below from wrapping around to a small size.
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* data = nullptr;
  if (posix_memalign(&data, kHugePage, whole) != 0) throw std::bad_alloc();
  advise_huge_pages(data, whole);
  return data;
}

void free_huge(void* data, size_t) noexcept { std::free(data); }

}  // namespace tavimor
