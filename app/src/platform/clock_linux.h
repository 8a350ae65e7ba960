#pragma once
// The system clock in local time.
#include <ctime>

#include "platform/clock.h"

namespace tavimor {

// A moment of the real-time clock as local time in the process's time zone.
LocalDateTime local_time_of(const timespec& when);

class LinuxClock : public Clock {
 public:
  LocalDateTime now() override;
  void sleep_ms(unsigned ms) override;
  int64_t steady_us() override;
  void sleep_us(int64_t us) override;
};

}  // namespace tavimor
