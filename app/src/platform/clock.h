#pragma once
// Local time and waiting, behind an interface so tests run on a fixed clock.
#include "util/local_time.h"

namespace tavimor {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime now() = 0;
  virtual void sleep_ms(unsigned ms) = 0;
};

}  // namespace tavimor
