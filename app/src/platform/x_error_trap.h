#pragma once
// X errors of a stretch of requests, collected instead of ending the process,
// and their display text.
#include <string>

using Display = struct _XDisplay;

namespace tavimor {

// Collects the X errors raised between construction and finish() instead of
// letting the installed handler (GDK's ends the process) see them. Errors of
// requests sent before the trap still reach that handler. One trap at a time:
// every X call of the program runs on the main thread.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // The first error so far of a request that has been answered; 0 when none.
  int code() const;
  // Waits for the server to answer everything sent so far and gives the
  // handler back; the first error's code, 0 when no error came.
  int finish();

 private:
  Display* display_;
  bool finished_ = false;
};

// The server's name for the error code, then " (X error N)".
std::string x_error_text(Display* display, int code);

}  // namespace tavimor
