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

// The colour masks of a true-colour screen, e.g. 0xF800, 0x07E0, 0x001F for
// 16-bit (RGB565) or 0x3FF00000, 0xFFC00, 0x3FF for 30-bit (10-10-10).
struct ChannelMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
};

// Whether masked_to_rgba() reads pixels of this size and these masks: 2 or 4
// bytes a pixel, each channel one run of 1 to 16 bits.
bool masked_format_supported(unsigned bytes_per_pixel, const ChannelMasks& masks);

// `rows` rows of `width` pixels of 2 or 4 bytes each (little-endian unless
// `big_endian`) become opaque RGBA; each channel is brought to 8 bits, by
// repeating its high bits when it has fewer and dropping its low bits when
// it has more.
void masked_to_rgba(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                    uint32_t rows, unsigned bytes_per_pixel, bool big_endian, const ChannelMasks& masks);

// The same swap the other way round: opaque RGBA rows become the blue, green,
// red, alpha byte order of cairo's 32-bit images (native-endian premultiplied
// ARGB on little-endian machines; opaque pixels need no premultiplying),
// copied to `dst`.
void rgba_to_bgra_opaque(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                         uint32_t rows);

}  // namespace tavimor
