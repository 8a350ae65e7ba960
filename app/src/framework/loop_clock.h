#pragma once
// The clock that commands wait on while the event loop keeps running: the
// program's windows keep painting and the clipboard keeps being served during
// a wait. Handlers that arrive meanwhile are held back by the application
// (GtkApp::in_turn), so a wait never runs a second command.
#include "platform/clock.h"

namespace tavimor {

class LoopClock final : public Clock {
 public:
  explicit LoopClock(Clock& base) : base_(base) {}
  LocalDateTime now() override { return base_.now(); }
  int64_t steady_us() override { return base_.steady_us(); }
  void sleep_ms(unsigned ms) override { sleep_us(int64_t{ms} * 1000); }
  // Runs the default main context until `us` have passed; on a thread that
  // does not own the context it only sleeps.
  void sleep_us(int64_t us) override;
  void pass_turn() override;

 private:
  Clock& base_;
};

}  // namespace tavimor
