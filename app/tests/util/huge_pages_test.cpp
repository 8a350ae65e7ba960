#include "util/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tavimor {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// From one huge page on, a buffer starts on a huge-page boundary, so that all
// of it can be backed by huge pages; smaller ones are ordinary memory. Every
// byte asked for is usable either way.
TEST(HugePages, LargeBuffersStartOnAHugePageBoundary) {
  const size_t sizes[] = {0, 1, 4096, kHugePage - 1, kHugePage, kHugePage + 1, 1920 * 1080 * 4, 3840 * 2160 * 4};
  for (const size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    HugeBuffer buffer(bytes);
    ASSERT_NE(buffer.get(), nullptr);
    EXPECT_EQ(buffer.size(), bytes);
    if (bytes >= kHugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % kHugePage, 0u);
    }
    if (bytes > 1) {
      buffer.get()[0] = 1;
      buffer.get()[bytes - 1] = 2;
      EXPECT_EQ(buffer.get()[0] + buffer.get()[bytes - 1], 3);
    }
  }
}

TEST(HugePages, BuffersAndPixelVectorsMoveAndCopyTheirBytes) {
  HugeBuffer first(kHugePage);
  first.get()[7] = 42;
  unsigned char* const held = first.get();
  HugeBuffer second = std::move(first);
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(second.get(), held);
  EXPECT_EQ(second.get()[7], 42);
  second.reset();
  EXPECT_EQ(second.get(), nullptr);

  std::vector<unsigned char, HugePageAllocator<unsigned char>> pixels(3 * kHugePage, 9);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels.data()) % kHugePage, 0u);
  auto copy = pixels;
  EXPECT_TRUE(copy == pixels);
  copy.resize(10);
  copy.shrink_to_fit();
  EXPECT_EQ(copy.back(), 9);
}

}  // namespace
}  // namespace tavimor
