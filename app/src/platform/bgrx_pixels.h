#pragma once
// Converting the X server's 32-bit pixels to the RGBA byte order of RgbaImage.
#include <cstddef>
#include <cstdint>

namespace tavimor {

// `rows` rows of `width` pixels, each stored as the bytes blue, green, red and
// one unused byte (a little-endian 0x00RRGGBB word), become red, green, blue
// and an opaque alpha. Strides are in bytes; the buffers must not overlap.
void bgrx_to_rgba(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                  uint32_t rows);

// The same for servers that store the word big-endian (unused, red, green, blue).
void xrgb_to_rgba(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                  uint32_t rows);

// In place: `count` opaque RGBA pixels become the blue, green, red, alpha byte
// order of cairo's 32-bit images (native-endian premultiplied ARGB on
// little-endian machines; opaque pixels need no premultiplying).
void rgba_to_bgra_opaque(uint8_t* pixels, size_t count);

}  // namespace tavimor
