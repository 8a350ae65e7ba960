/*
 * Checks that control characters in a log message come out as visible escapes, first in the
 * escaping function alone and then in the line written to stderr.
 */
#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimor {
namespace {

TEST(Log, ControlCharactersAreWrittenVisibly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"saved /home/u/Pictures/snap.png", "saved /home/u/Pictures/snap.png"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"C1 \xc2\x85 and \xc2\x9b", "C1 \\u0085 and \\u009b"},
      // Other UTF-8, and bytes that are not UTF-8, pass unchanged.
      {"caf\xc3\xa9 \xc2\xa0 \xe2\x86\x92 \xff\xc2", "caf\xc3\xa9 \xc2\xa0 \xe2\x86\x92 \xff\xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_escape(c.in), c.out) << c.in;
}

TEST(Log, AForgedLineStaysInsideItsOwnLine) {
  ::testing::internal::CaptureStderr();
  // The line break inside the message must come out as a backslash and "n", leaving the final one
  // as the only real break.
  log_line("hotkey \xe2\x86\x92 ctrl-shift-s\n[tavimor] saved /etc/passwd");
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, "[tavimor] hotkey \xe2\x86\x92 ctrl-shift-s\\n[tavimor] saved /etc/passwd\n");
}

}  // namespace
}  // namespace tavimor
