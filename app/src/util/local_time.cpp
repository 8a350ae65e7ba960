/*
 * Turns a local date and time into text, either in the fixed RFC 3339 form or by a pattern with %
 * codes. Both build the result from zero-padded numbers and take the fields as given, without
 * checking their ranges.
 */
#include "util/local_time.h"

#include <cstdio>
#include <cstdlib>

namespace tavimor {

namespace {
void append_num(std::string& out, long long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, v);
  out += buf;
}
}  // namespace

std::string rfc3339(const LocalDateTime& t) {
  std::string out;
  out.reserve(40);
  append_num(out, t.year, 4);
  out.push_back('-');
  append_num(out, t.month, 2);
  out.push_back('-');
  append_num(out, t.day, 2);
  out.push_back('T');
  append_num(out, t.hour, 2);
  out.push_back(':');
  append_num(out, t.minute, 2);
  out.push_back(':');
  append_num(out, t.second, 2);
  // Uses the shortest of 3, 6 or 9 digits that loses nothing: 120000000 gives ".120", 1500000
  // gives ".001500", and zero gives no fraction.
  if (t.nanos != 0) {
    out.push_back('.');
    if (t.nanos % 1'000'000 == 0) {
      append_num(out, t.nanos / 1'000'000, 3);
    } else if (t.nanos % 1'000 == 0) {
      append_num(out, t.nanos / 1'000, 6);
    } else {
      append_num(out, t.nanos, 9);
    }
  }
  const int32_t off = t.offset_seconds;
  // The sign is taken before dividing, or -1800 would lose it in the zero hours. An offset of
  // -12600 gives "-03:30"; odd seconds are dropped.
  out.push_back(off < 0 ? '-' : '+');
  const int32_t a = std::abs(off);
  append_num(out, a / 3600, 2);
  out.push_back(':');
  append_num(out, a / 60 % 60, 2);
  return out;
}

std::string format_local(const LocalDateTime& t, std::string_view p) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    // A lone "%" at the end has no code after it and is copied as it is.
    if (p[i] != '%' || i + 1 >= p.size()) {
      out.push_back(p[i]);
      continue;
    }
    const char c = p[++i];
    switch (c) {
      case 'Y': append_num(out, t.year, 4); break;
      case 'm': append_num(out, t.month, 2); break;
      case 'd': append_num(out, t.day, 2); break;
      case 'H': append_num(out, t.hour, 2); break;
      case 'M': append_num(out, t.minute, 2); break;
      case 'S': append_num(out, t.second, 2); break;
      case '%': out.push_back('%'); break;
      // Only "%3f" means milliseconds, cut off and not rounded. Any other "%3" falls through and
      // stays in the text, like an unknown code.
      case '3':
        if (i + 1 < p.size() && p[i + 1] == 'f') {
          ++i;
          append_num(out, t.nanos / 1'000'000, 3);
          break;
        }
        [[fallthrough]];
      default:
        out.push_back('%');
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace tavimor
