#include "capture/gif_encoder.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "capture/gif_quantize.h"
#include "capture/lzw.h"

namespace tavimor {
namespace {

constexpr uint32_t kMaxSide = 0xFFFF;

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put_text(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void put_header(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
  put_text(out, "GIF89a");
  put_u16(out, width);
  put_u16(out, height);
  out.push_back(0x80);  // a global table of two entries
  out.push_back(0);     // background index
  out.push_back(0);     // aspect ratio
  out.insert(out.end(), 6, 0);  // two black entries that no frame uses
  // Application extension: loop for ever.
  out.insert(out.end(), {0x21, 0xFF, 11});
  put_text(out, "NETSCAPE2.0");
  out.insert(out.end(), {3, 1, 0, 0, 0});
}

// The table size field t: 2^(t+1) entries hold the palette, at least two.
int table_size_field(size_t colours) {
  int t = 0;
  while ((size_t{2} << t) < colours) ++t;
  return t;
}

// Bits for the largest index used, at least 2.
int min_code_size(const std::vector<uint8_t>& indices) {
  const uint8_t top = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
  int bits = 2;
  while ((1u << bits) <= top) ++bits;
  return bits;
}

void put_frame(std::vector<uint8_t>& out, uint32_t width, uint32_t height, const IndexedFrame& frame) {
  // Graphic control extension: disposal 1 (leave in place), delay 0.
  out.insert(out.end(), {0x21, 0xF9, 4});
  out.push_back(frame.transparent ? 0x05 : 0x04);
  put_u16(out, 0);
  out.push_back(frame.transparent.value_or(0));
  out.push_back(0);

  const int t = table_size_field(frame.palette.size());
  out.push_back(0x2C);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, width);
  put_u16(out, height);
  out.push_back(static_cast<uint8_t>(0x80 | t));
  const size_t entries = size_t{2} << t;
  for (size_t i = 0; i < entries; ++i) {
    if (i < frame.palette.size()) {
      out.insert(out.end(), frame.palette[i].begin(), frame.palette[i].end());
    } else {
      out.insert(out.end(), 3, 0);
    }
  }

  const int code_size = min_code_size(frame.indices);
  out.push_back(static_cast<uint8_t>(code_size));
  const std::vector<uint8_t> stream = lzw_encode(frame.indices, code_size);
  for (size_t pos = 0; pos < stream.size(); pos += 255) {
    const size_t n = std::min<size_t>(255, stream.size() - pos);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(pos),
               stream.begin() + static_cast<std::ptrdiff_t>(pos + n));
  }
  out.push_back(0);
}

}  // namespace

Result<std::vector<uint8_t>> encode_gif(uint32_t width, uint32_t height, std::span<const RgbaImage> frames,
                                        int sample_factor) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return err("GIF frames must be 1 to 65535 pixels wide and high, not " + std::to_string(width) + "x" +
               std::to_string(height));
  }
  const size_t frame_bytes = size_t{width} * height * 4;
  for (const RgbaImage& f : frames) {
    if (f.width != width || f.height != height || f.pixels.size() != frame_bytes) {
      return err("GIF frame of " + std::to_string(f.width) + "x" + std::to_string(f.height) + " in a " +
                 std::to_string(width) + "x" + std::to_string(height) + " animation");
    }
  }
  std::vector<uint8_t> out;
  out.reserve(64 + frames.size() * (frame_bytes / 4 + 1024));
  put_header(out, width, height);
  for (const RgbaImage& f : frames) put_frame(out, width, height, quantize_frame(f, sample_factor));
  out.push_back(0x3B);
  return out;
}

}  // namespace tavimor
