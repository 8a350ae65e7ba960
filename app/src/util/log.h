#pragma once
// Diagnostic lines on standard error: "[tavimor] " + text, one line per event.
#include <string>
#include <string_view>

namespace tavimor {

// Writes one line. Control characters in `text` (a line feed in a name a page
// sent, an escape sequence in a file name) are written as visible escapes, so
// a line can never be split or a terminal steered by what it quotes.
void log_line(std::string_view text);

// `text` with C0 controls, DEL and the C1 controls written as "\n", "\r", "\t"
// or "\xHH" ("\u0085" for a C1 control in UTF-8); every other byte as it is.
std::string log_escape(std::string_view text);

}  // namespace tavimor
