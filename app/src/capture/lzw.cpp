#include "capture/lzw.h"

#include <array>
#include <memory>

namespace tavimor {
namespace {

constexpr uint32_t kMaxCodes = 4096;
constexpr int kMaxBits = 12;

// Appends codes of varying width to a byte buffer, low bits first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(uint32_t code, int bits) {
    acc_ |= static_cast<uint64_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      filled_ -= 8;
    }
  }
  void flush() {
    if (filled_ > 0) out_.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    filled_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int filled_ = 0;
};

// The string table as a hash from (prefix code, next index) to code.
class CodeTable {
 public:
  static constexpr uint32_t kSlots = 8192;  // power of two, twice the codes
  void clear() { keys_.fill(kEmpty); }
  // The code of prefix+byte, or -1; `slot` is where it would be inserted.
  int32_t find(uint32_t key, uint32_t& slot) const {
    slot = (key * 2654435761u) >> (32 - 13);
    while (keys_[slot] != kEmpty) {
      if (keys_[slot] == key) return codes_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    return -1;
  }
  void insert(uint32_t slot, uint32_t key, uint16_t code) {
    keys_[slot] = key;
    codes_[slot] = static_cast<int16_t>(code);
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  std::array<uint32_t, kSlots> keys_{};
  std::array<int16_t, kSlots> codes_{};
};

}  // namespace

std::vector<uint8_t> lzw_encode(std::span<const uint8_t> indices, int min_code_size) {
  std::vector<uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  BitWriter bits(out);
  const uint32_t clear_code = 1u << min_code_size;
  const uint32_t end_code = clear_code + 1;
  auto table = std::make_unique_for_overwrite<CodeTable>();
  table->clear();
  int width = min_code_size + 1;
  uint32_t next_code = end_code + 1;
  bits.put(clear_code, width);

  if (!indices.empty()) {
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const uint32_t key = (prefix << 8) | indices[i];
      uint32_t slot = 0;
      const int32_t found = table->find(key, slot);
      if (found >= 0) {
        prefix = static_cast<uint32_t>(found);
        continue;
      }
      bits.put(prefix, width);
      if (next_code < kMaxCodes) {
        table->insert(slot, key, static_cast<uint16_t>(next_code));
        // The decoder learns this entry one code later, so the width grows
        // once the code just added no longer fits the current width.
        if (next_code == (1u << width) && width < kMaxBits) ++width;
        ++next_code;
      } else {
        bits.put(clear_code, width);
        table->clear();
        width = min_code_size + 1;
        next_code = end_code + 1;
      }
      prefix = indices[i];
    }
    bits.put(prefix, width);
    // The decoder counts the entry it would make for this last code too.
    if (next_code == (1u << width) && width < kMaxBits) ++width;
  }
  bits.put(end_code, width);
  bits.flush();
  return out;
}

}  // namespace tavimor
