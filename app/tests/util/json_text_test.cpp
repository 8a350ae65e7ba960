/*
 * Pins the JSON writer's output byte for byte, including escapes, member order and the lack of
 * spaces.
 */
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace tavimor {
namespace {

TEST(JsonText, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(json_string("a\"b\\c/d"), R"("a\"b\\c/d")");
  EXPECT_EQ(json_string("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  // The explicit length keeps the trailing NUL, which a plain C string would lose.
  EXPECT_EQ(json_string(std::string("\x01\x1f\x00", 3)), R"("\u0001\u001f\u0000")");
  EXPECT_EQ(json_string("C:\\Users\\Jos\xC3\xA9"), "\"C:\\\\Users\\\\Jos\xC3\xA9\"");  // UTF-8 stays raw
}

TEST(JsonText, ObjectKeepsOrderAndWritesNull) {
  // 4294967295 is the largest 32-bit unsigned value; a signed conversion would show.
  const auto s = JsonObjectWriter{}.text("b", "x").opt_text("a", std::nullopt).uint("n", 4294967295u).boolean("t", false).finish();
  EXPECT_EQ(s, R"({"b":"x","a":null,"n":4294967295,"t":false})");
  EXPECT_EQ(JsonObjectWriter{}.finish(), "{}");
}

}  // namespace
}  // namespace tavimor
