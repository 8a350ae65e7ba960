#pragma once

#include <cstddef>

namespace tavimor {

// Asks the kernel to back the 2 MiB-aligned part of a large, freshly
// allocated buffer with huge pages. A full-screen still is tens of megabytes:
// touched page by page, its first fill costs one fault per 4 KiB, which can
// take longer than the fill itself; with huge pages it costs one per 2 MiB.
// Only a hint: buffers too small to hold a huge page are left alone, and the
// kernel may decline.
void advise_huge_pages(void* data, size_t bytes);

// Reserves room for `bytes` in a vector or string not yet filled, with the
// hint above.
template <class Buffer>
void reserve_huge(Buffer& buffer, size_t bytes) {
  buffer.reserve(bytes);
  advise_huge_pages(buffer.data(), buffer.capacity() * sizeof(*buffer.data()));
}

}  // namespace tavimor
