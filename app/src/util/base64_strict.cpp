/*
 * Decodes base64 in two passes over the text. Complete groups before the last one go through a
 * fast loop where padding counts as an invalid symbol. The last group is read symbol by symbol,
 * since only there may padding stand, and is then checked for length, padding and leftover bits.
 * The first problem found ends the decoding with its own error text.
 */
#include "util/base64_strict.h"

#include <array>
#include <string>

namespace tavimor {
namespace {

constexpr uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  return t;
}
constexpr auto kTable = make_table();

Error invalid_symbol(uint8_t byte, size_t offset) {
  return err("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

Result<std::vector<uint8_t>> base64_decode_strict(std::string_view text) {
  const size_t n = text.size();
  // The last group (up to four symbols) may carry padding; every group before it is complete.
  const size_t rem = n % 4;
  // The last group is held back even when it is full: 8 symbols leave a body of 4, and so do 6,
  // where rem is 2. Empty text gives 0.
  const size_t body_len = n - (rem != 0 ? rem : (n > 0 ? 4 : 0));

  std::vector<uint8_t> out(body_len / 4 * 3);
  uint8_t* dst = out.data();
  for (size_t i = 0; i < body_len; i += 4) {
    const auto* src = reinterpret_cast<const uint8_t*>(text.data() + i);
    const uint8_t a = kTable[src[0]], b = kTable[src[1]], c = kTable[src[2]], d = kTable[src[3]];
    // Valid values stay below 64, so one of the top two bits is set only when some entry is
    // kInvalid. One test thus covers four symbols.
    if ((a | b | c | d) & 0xc0) {
      // Find which of the four is outside the alphabet.
      for (size_t j = 0; j < 4; ++j) {
        if (kTable[src[j]] == kInvalid) return invalid_symbol(src[j], i + j);
      }
    }
    const uint32_t group = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | uint32_t{d};
    *dst++ = static_cast<uint8_t>(group >> 16);
    *dst++ = static_cast<uint8_t>(group >> 8);
    *dst++ = static_cast<uint8_t>(group);
  }

  // The last group: symbols, then padding, and nothing after the padding.
  std::array<uint8_t, 4> values{};
  size_t symbols = 0;
  size_t pads = 0;
  size_t first_pad = 0;
  uint8_t last_symbol = 0;
  for (size_t k = 0; body_len + k < n; ++k) {
    const size_t pos = body_len + k;
    const auto byte = static_cast<uint8_t>(text[pos]);
    if (byte == kPad) {
      if (k < 2) return invalid_symbol(byte, pos);
      if (pads == 0) first_pad = pos;
      ++pads;
      continue;
    }
    // A symbol after padding makes the padding the error, so the first "=" is reported and not
    // this symbol.
    if (pads > 0) return invalid_symbol(static_cast<uint8_t>(kPad), first_pad);
    const uint8_t v = kTable[byte];
    if (v == kInvalid) return invalid_symbol(byte, pos);
    values[symbols++] = v;
    last_symbol = byte;
  }
  // Reached with a single symbol in the last group, as in a text of length 5: its 6 bits cannot
  // fill a byte.
  if (n > 0 && symbols < 2) return err("Invalid input length: " + std::to_string(n));
  // Padding is required: "QQ" has 2 symbols and no pads and is refused, while "QQ==" adds up to 4.
  if ((symbols + pads) % 4 != 0) return err("Invalid padding");
  if (symbols == 0) return out;

  const uint32_t group = (uint32_t{values[0]} << 18) | (uint32_t{values[1]} << 12) | (uint32_t{values[2]} << 6) |
                         uint32_t{values[3]};
  // Two symbols carry 12 bits and give 1 byte, three give 2, four give 3. For "QQ==" the low 16
  // bits must be zero; "QR==" leaves 0x1000 there and is refused.
  const size_t bytes = symbols * 6 / 8;
  // Bits below the last decoded byte must be zero, or the encoding is not canonical.
  const uint32_t unused = (uint32_t{1} << (24 - bytes * 8)) - 1;
  if ((group & unused) != 0) {
    return err("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
               std::to_string(body_len + symbols - 1) + ".");
  }
  for (size_t b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(group >> (16 - 8 * b)));
  return out;
}

}  // namespace tavimor
