/*
 * Pins two ways of writing a local time as text: the RFC 3339 form with its offset, and a pattern
 * for file names.
 */
#include "util/local_time.h"

#include <gtest/gtest.h>

namespace tavimor {
namespace {

TEST(Rfc3339, FractionWidthAndOffset) {
  // The fraction takes 0, 3, 6 or 9 digits, the fewest that lose nothing: 120'000'000 gives .120,
  // while 100 needs all nine.
  struct Case {
    uint32_t nanos;
    int32_t offset;
    const char* want;
  } cases[] = {
      {123'456'700, 3600, "2025-03-14T09:26:53.123456700+01:00"},
      {120'000'000, 3600, "2025-03-14T09:26:53.120+01:00"},
      {0, 3600, "2025-03-14T09:26:53+01:00"},
      {123'456'000, 0, "2025-03-14T09:26:53.123456+00:00"},
      {1'000'000, -5 * 3600, "2025-03-14T09:26:53.001-05:00"},
      {100, 5 * 3600 + 45 * 60, "2025-03-14T09:26:53.000000100+05:45"},
      {0, -(3 * 3600 + 30 * 60), "2025-03-14T09:26:53-03:30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rfc3339({2025, 3, 14, 9, 26, 53, c.nanos, c.offset}), c.want);
  }
}

TEST(FormatLocal, SnapNamePatternCutsMilliseconds) {
  // Rounding 999'999'900 would give 1000 milliseconds, so the expected 999 proves truncation.
  const LocalDateTime t{2025, 3, 4, 5, 6, 7, 999'999'900, 0};
  EXPECT_EQ(format_local(t, "snap_%Y-%m-%d_%H-%M-%S-%3f.png"), "snap_2025-03-04_05-06-07-999.png");
  EXPECT_EQ(format_local(t, "%Y-%m"), "2025-03");
  EXPECT_EQ(format_local(t, "100%%"), "100%");
}

}  // namespace
}  // namespace tavimor
