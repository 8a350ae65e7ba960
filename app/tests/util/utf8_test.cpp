#include "util/utf8.h"

#include <gtest/gtest.h>

namespace tavimor {
namespace {

TEST(Utf8Repair, ValidTextUnchangedInvalidBytesReplaced) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"/home/jos\xC3\xA9/a.png", "/home/jos\xC3\xA9/a.png"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                      // truncated sequence: one replacement
      {"\xED\xA0\x80", r + r + r},          // surrogate: each byte its own
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", r + r},                  // overlong
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(utf8_repair(in), want);
}

}  // namespace
}  // namespace tavimor
