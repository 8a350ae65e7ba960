/*
 * Swaps in an error handler for the whole process that keeps only the first error code, and puts
 * the earlier handler back at the end. Code and earlier handler live in file-level variables, so
 * traps must not overlap.
 */
#include "platform/x_error_trap.h"

#include <X11/Xlib.h>

namespace tavimor {

namespace {

// The trap's state: X hands its error handler no context of its own.
int first_code = 0;
XErrorHandler previous_handler = nullptr;

int collect(Display*, XErrorEvent* e) {
  if (first_code == 0) first_code = e->error_code;
  return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  XSync(display_, False);
  first_code = 0;
  previous_handler = XSetErrorHandler(&collect);
}

XErrorTrap::~XErrorTrap() {
  if (!finished_) finish();
}

int XErrorTrap::code() const { return first_code; }

int XErrorTrap::finish() {
  // Errors arrive late; without this round trip one could reach the restored handler instead of
  // the trap.
  XSync(display_, False);
  XSetErrorHandler(previous_handler);
  finished_ = true;
  return first_code;
}

std::string x_error_text(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return std::string(text) + " (X error " + std::to_string(code) + ")";
}

}  // namespace tavimor
