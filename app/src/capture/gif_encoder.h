#pragma once
// Writing RGBA frames as one looping GIF89a file in memory.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/image.h"
#include "util/result.h"

namespace tavimor {

// Every frame must be width x height; each gets its own colour table (see
// quantize_frame), a delay of 0 and disposal method 1, and the file loops for
// ever. `sample_factor` is NeuQuant's (1 best .. 30 fastest).
Result<std::vector<uint8_t>> encode_gif(uint32_t width, uint32_t height, std::span<const RgbaImage> frames,
                                        int sample_factor);

}  // namespace tavimor
