#pragma once
// A local date and time as the system clock gives it, with its offset from UTC.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavimor {

struct LocalDateTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  uint32_t nanos = 0;          // 0..999'999'999
  int32_t offset_seconds = 0;  // east of UTC is positive
};

// RFC 3339 text: fraction left out at zero, else 3, 6 or 9 digits; offset +hh:mm, never Z.
std::string rfc3339(const LocalDateTime& t);

// strftime-style formatting of the fields this program uses in names:
// %Y %m %d %H %M %S, %3f (milliseconds, cut not rounded) and %%.
std::string format_local(const LocalDateTime& t, std::string_view pattern);

}  // namespace tavimor
