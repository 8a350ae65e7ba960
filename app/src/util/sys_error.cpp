#include "util/sys_error.h"

#include <cerrno>
#include <cstring>

namespace tavimor {

std::string sys_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(errnum) + ")";
}

std::string last_sys_error_text() { return sys_error_text(errno); }

}  // namespace tavimor
