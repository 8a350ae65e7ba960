#include "platform/clock_linux.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavimor {
namespace {

TEST(LinuxClock, LocalTimeCarriesTheZoneOffset) {
  const struct {
    const char* tz;
    timespec when;
    LocalDateTime want;
  } cases[] = {
      // 2024-03-09T16:00:00Z in Central Europe, winter and summer time.
      {"CET-1CEST,M3.5.0,M10.5.0/3", {1710000000, 123456789}, {2024, 3, 9, 17, 0, 0, 123456789, 3600}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {1720000000, 0}, {2024, 7, 3, 11, 46, 40, 0, 7200}},
      // West of UTC the offset is negative and the date may fall a day back.
      {"EST5EDT,M3.2.0,M11.1.0", {1704070800, 999999999}, {2023, 12, 31, 20, 0, 0, 999999999, -18000}},
      {"UTC0", {0, 1}, {1970, 1, 1, 0, 0, 0, 1, 0}},
  };
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    const LocalDateTime t = local_time_of(c.when);
    EXPECT_EQ(rfc3339(t), rfc3339(c.want)) << c.tz;
    EXPECT_EQ(t.offset_seconds, c.want.offset_seconds) << c.tz;
  }
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace tavimor
