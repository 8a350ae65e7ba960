#pragma once

#include <cstddef>
#include <memory>
#include <new>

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

// Memory for a buffer of `bytes` that, from 2 MiB on, starts on a huge-page
// boundary and fills whole huge pages, all of them with the hint above: an
// ordinary allocation of that size leaves its first and last huge page in
// 4 KiB pages, which here cost more to fault in than all the others (about
// 8 ms of a 1920 x 1080 still's 8 MB). Throws std::bad_alloc like new.
void* allocate_huge(size_t bytes);
// Frees what allocate_huge(bytes) gave, with the same `bytes`.
void free_huge(void* data, size_t bytes) noexcept;

// Frees a buffer of `bytes` from allocate_huge.
struct FreeHuge {
  size_t bytes = 0;
  void operator()(unsigned char* data) const noexcept { free_huge(data, bytes); }
};

// A buffer from allocate_huge, not cleared, freed when it goes.
class HugeBuffer {
 public:
  HugeBuffer() = default;
  explicit HugeBuffer(size_t bytes) : data_(static_cast<unsigned char*>(allocate_huge(bytes)), FreeHuge{bytes}) {}
  unsigned char* get() const { return data_.get(); }
  size_t size() const { return data_ ? data_.get_deleter().bytes : 0; }
  void reset() noexcept { data_.reset(); }

 private:
  std::unique_ptr<unsigned char, FreeHuge> data_;
};

// Allocator for vectors of full-screen size (pixels), built on the above.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocate_huge(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { free_huge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tavimor
