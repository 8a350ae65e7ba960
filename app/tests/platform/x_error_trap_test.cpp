// The X error trap against a virtual X server (Xvfb): a failed request must
// neither end the process nor reach the handler installed before the trap,
// and everything outside the trap must still reach that handler. Skipped
// where Xvfb is not installed.
#include "platform/x_error_trap.h"

#include <gtest/gtest.h>

#include "virtual_x_server.h"

// Last: Xlib's macros (Status, None, ...) clash with names above.
#include <X11/Xlib.h>
#undef Status

namespace tavimor {
namespace {

using testing::have_xvfb;

// The handler in place outside the trap: it counts what reaches it.
int outside_errors = 0;
int count_outside(Display*, XErrorEvent*) {
  ++outside_errors;
  return 0;
}

// A request the server refuses (BadWindow): the id names no window.
constexpr Window kNoWindow = 0x7ffffff0;

TEST(XErrorTrap, CollectsTheFirstErrorOfItsRequestsOnly) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
  testing::VirtualXServer server(64, 64);
  Display* d = server.display();
  ASSERT_NE(d, nullptr);
  const XErrorHandler before = XSetErrorHandler(&count_outside);
  outside_errors = 0;

  XMapWindow(d, kNoWindow);  // sent before the trap: not the trap's
  {
    XErrorTrap trap(d);
    EXPECT_EQ(outside_errors, 1);
    EXPECT_EQ(trap.code(), 0);
    XWindowAttributes attrs{};
    EXPECT_FALSE(XGetWindowAttributes(d, kNoWindow, &attrs));
    EXPECT_EQ(trap.code(), BadWindow);  // a round trip: its error has come
    XFreePixmap(d, kNoWindow);          // BadPixmap
    EXPECT_EQ(trap.finish(), BadWindow);  // the first error, not a later one
    EXPECT_EQ(outside_errors, 1);
  }
  XMapWindow(d, kNoWindow);  // after finish(): the earlier handler's again
  XSync(d, False);
  EXPECT_EQ(outside_errors, 2);

  {
    XErrorTrap trap(d);
    XMapWindow(d, DefaultRootWindow(d));
    EXPECT_EQ(trap.finish(), 0);  // a trap of its own starts clean
  }
  {
    XErrorTrap trap(d);
    XMapWindow(d, kNoWindow);
  }  // left without finish(): the handler is given back all the same
  XMapWindow(d, kNoWindow);
  XSync(d, False);
  EXPECT_EQ(outside_errors, 3);
  XSetErrorHandler(before);
}

TEST(XErrorTrap, TextNamesTheErrorAndItsCode) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
  testing::VirtualXServer server(64, 64);
  ASSERT_NE(server.display(), nullptr);
  EXPECT_EQ(x_error_text(server.display(), BadWindow), "BadWindow (invalid Window parameter) (X error 3)");
  EXPECT_EQ(x_error_text(server.display(), BadAccess),
            "BadAccess (attempt to access private resource denied) (X error 10)");
}

}  // namespace
}  // namespace tavimor
