#pragma once
// Strict base64 decoding: the standard alphabet (A-Z a-z 0-9 + /) with
// canonical "=" padding. White space, line breaks and the URL-safe symbols are
// refused, and so are padding in the wrong place and stray bits in the last
// symbol. Each refusal has its own text; offsets count bytes from 0.
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tavimor {

Result<std::vector<uint8_t>> base64_decode_strict(std::string_view text);

}  // namespace tavimor
