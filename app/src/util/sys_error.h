#pragma once
// The back end's form of an operating-system error: "<message> (os error N)".
#include <string>

namespace tavimor {

std::string sys_error_text(int errnum);
// Same, for the current errno.
std::string last_sys_error_text();

}  // namespace tavimor
