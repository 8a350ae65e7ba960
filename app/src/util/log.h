#pragma once
// Diagnostic lines on standard error: "[tavimor] " + text, one line per event.
#include <string_view>

namespace tavimor {

void log_line(std::string_view text);

}  // namespace tavimor
