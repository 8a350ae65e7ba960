/*
 * Reads the system's real-time and monotonic clocks and sleeps; both sleeps end in one loop that
 * outlasts signals.
 */
#include "platform/clock_linux.h"

#include <cerrno>

namespace tavimor {

LocalDateTime local_time_of(const timespec& when) {
  tm parts{};
  const time_t seconds = when.tv_sec;
  localtime_r(&seconds, &parts);
  LocalDateTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.nanos = static_cast<uint32_t>(when.tv_nsec);
  t.offset_seconds = static_cast<int32_t>(parts.tm_gmtoff);
  return t;
}

LocalDateTime LinuxClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return local_time_of(ts);
}

void LinuxClock::sleep_ms(unsigned ms) { sleep_us(int64_t{ms} * 1000); }

int64_t LinuxClock::steady_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

void LinuxClock::sleep_us(int64_t us) {
  if (us <= 0) return;
  // 1,500,000 us splits into 1 s and 500,000,000 ns; nanosleep rejects a nanosecond part of a full
  // second or more.
  timespec left{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000L};
  // A signal ends nanosleep early with the unslept rest in left, so the next round sleeps only
  // that.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace tavimor
