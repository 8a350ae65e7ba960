/*
 * Pins the encoder to fixed texts for each tail length and for the symbols "+" and "/", and checks
 * that the appending form keeps what the string already holds.
 */
#include "util/base64.h"

#include <gtest/gtest.h>

namespace tavimor {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
  };
  for (const auto& [in, out] : cases) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_EQ(base64_encode(bytes), out) << in;
  }
}

TEST(Base64, AppendKeepsPrefix) {
  std::string s = "data:image/png;base64,";
  // The 24 bits split into 0, 0, 4 and 2, which gives "AAEC".
  const uint8_t b[] = {0, 1, 2};
  base64_encode_append(b, s);
  EXPECT_EQ(s, "data:image/png;base64,AAEC");
}

}  // namespace
}  // namespace tavimor
