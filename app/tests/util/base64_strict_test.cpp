/*
 * Checks strict base64 decoding from both sides: canonical text must give back the exact bytes,
 * and other text must fail with an exact message. The expected messages carry the decimal value of
 * the offending byte and its zero-based offset, so changing their wording or the order of the
 * checks breaks these tables. The encoder supplies the input of the round trip and of the long
 * text.
 */
#include "util/base64_strict.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/base64.h"

namespace tavimor {
namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64Strict, DecodesCanonicalText) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"Zm9vYmFy", "foobar"}, {"+/8=", "\xfb\xff"},
  };
  for (const auto& [text, plain] : cases) {
    auto decoded = base64_decode_strict(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes_of(plain)) << text;
  }
}

TEST(Base64Strict, RoundTripsEveryTailLength) {
  // The fixed seed makes a failure repeat with the same bytes. Lengths 0 to 39 cover each
  // remainder of three, so texts with no, one and two "=" all occur.
  std::mt19937 gen(7);
  for (size_t len = 0; len < 40; ++len) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(gen());
    auto decoded = base64_decode_strict(base64_encode(data));
    ASSERT_TRUE(decoded.ok()) << len << ": " << decoded.error();
    EXPECT_EQ(*decoded, data) << len;
  }
}

TEST(Base64Strict, RefusesWithPositionedTexts) {
  // For the last two rows: R stands for 17, binary 010001, and "QR==" uses only its top two bits,
  // so the low 0001 is left over; the canonical text is "QQ==". In "QUJ=" form J is 9, binary
  // 001001, with 01 left over.
  const std::pair<std::string, std::string> cases[] = {
      // Outside the alphabet: white space and the URL-safe symbols.
      {"QU JD", "Invalid symbol 32, offset 2."},
      {"QUJD-_8=", "Invalid symbol 45, offset 4."},
      {"QUJD_w==", "Invalid symbol 95, offset 4."},
      {"QU-=", "Invalid symbol 45, offset 2."},
      // The first bad symbol wins over a bad last group.
      {"Q-JDR", "Invalid symbol 45, offset 1."},
      // Padding where none may stand.
      {"QU==QUJD", "Invalid symbol 61, offset 2."},
      {"=QUJ", "Invalid symbol 61, offset 0."},
      {"Q=UJ", "Invalid symbol 61, offset 1."},
      {"QUJD=", "Invalid symbol 61, offset 4."},
      {"QUJD====", "Invalid symbol 61, offset 4."},
      // Padding followed by anything names the first "=".
      {"QU=J", "Invalid symbol 61, offset 2."},
      {"QUJDQU=\n", "Invalid symbol 61, offset 6."},
      // A single symbol in the last group.
      {"Q", "Invalid input length: 1"},
      {"QUJDR", "Invalid input length: 5"},
      // Missing or short padding.
      {"QUJ", "Invalid padding"},
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      // Bits that no decoded byte takes.
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJDQUJ=", "Invalid last symbol 74, offset 6."},
  };
  for (const auto& [text, message] : cases) {
    auto decoded = base64_decode_strict(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), message) << text;
  }
}

TEST(Base64Strict, LineBreakInLongTextNamesItsOffset) {
  // 75 bytes make 25 full groups, hence 100 symbols without padding. The inserted line break makes
  // 101, which also leaves a lone last symbol, yet the bad symbol must be the one reported.
  std::string text = base64_encode(std::vector<uint8_t>(75, 0x5a));
  ASSERT_EQ(text.size(), 100u);
  text.insert(76, "\n");
  auto decoded = base64_decode_strict(text);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(), "Invalid symbol 10, offset 76.");
}

}  // namespace
}  // namespace tavimor
