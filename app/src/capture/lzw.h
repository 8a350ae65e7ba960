#pragma once
// The variable-length LZW code stream of GIF image data.
#include <cstdint>
#include <span>
#include <vector>

namespace tavimor {

// Codes for `indices` (each below 2^min_code_size, min_code_size 2..8): a
// clear code first, a clear code whenever the 4096-entry table fills, the
// end code last; codes packed least significant bit first. The result is the
// bare stream, not yet split into sub-blocks.
std::vector<uint8_t> lzw_encode(std::span<const uint8_t> indices, int min_code_size);

}  // namespace tavimor
