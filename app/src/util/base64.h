#pragma once
// Standard base64 (RFC 4648 alphabet, with padding).
#include <cstdint>
#include <span>
#include <string>

namespace tavimor {

std::string base64_encode(std::span<const uint8_t> bytes);
// Appends to `out` (used to build a data URL without a second copy).
void base64_encode_append(std::span<const uint8_t> bytes, std::string& out);

}  // namespace tavimor
