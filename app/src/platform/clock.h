#pragma once
// Local time and waiting, behind an interface so tests run on a fixed clock.
#include <cstdint>

#include "util/local_time.h"

namespace tavimor {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime now() = 0;
  virtual void sleep_ms(unsigned ms) = 0;
  // A monotonic count of microseconds, for how long some work took.
  virtual int64_t steady_us() = 0;
  // Sleeps for `us` microseconds; nothing when `us` is 0 or less.
  virtual void sleep_us(int64_t us) = 0;
  // Lets other work of the program that is due (painting its windows,
  // answering clipboard requests) run, without waiting. Long computations
  // call it between slices of their work.
  virtual void pass_turn() {}
};

}  // namespace tavimor
