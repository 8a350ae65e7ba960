/*
 * Writes a looping GIF into one growing byte vector: the header on construction, then a block with
 * its own colour table for each frame, and the trailer in finish(). A frame is either quantised
 * and written at once by add(), or held by queue() until step() or finish() works through it.
 * Sizes are checked before anything is written, because the block writers trust the width, height
 * and pixel count they are given.
 */
#include "capture/gif_encoder.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "capture/gif_quantize.h"
#include "capture/lzw.h"

namespace tavimor {
namespace {

// The format stores sides as 16-bit numbers, and put_u16 would silently drop higher bits.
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
  // For 3 colours, 2 entries are too few and 4 are enough, so t ends at 1.
  int t = 0;
  while ((size_t{2} << t) < colours) ++t;
  return t;
}

// Bits for the largest index used, at least 2.
int min_code_size(const std::vector<uint8_t>& indices) {
  const uint8_t top = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
  // A largest index of 4 needs 3 bits, as 1 << 2 is not above 4.
  int bits = 2;
  while ((1u << bits) <= top) ++bits;
  return bits;
}

void put_frame(std::vector<uint8_t>& out, uint32_t width, uint32_t height, const IndexedFrame& frame) {
  // Graphic control extension: disposal 1 (leave in place), delay 0.
  out.insert(out.end(), {0x21, 0xF9, 4});
  // Bits 2 to 4 hold the disposal method, so 1 gives 0x04; bit 0 says that the transparent index
  // below counts.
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
  // A decoder reads exactly this many entries, so a palette that falls short is padded with black:
  // 5 colours fill a table of 8.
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
  // The code stream is cut into sub-blocks led by a length byte, so none can exceed 255: 600 bytes
  // go out as 255, 255 and 90.
  for (size_t pos = 0; pos < stream.size(); pos += 255) {
    const size_t n = std::min<size_t>(255, stream.size() - pos);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(pos),
               stream.begin() + static_cast<std::ptrdiff_t>(pos + n));
  }
  // A sub-block of length zero ends the image data.
  out.push_back(0);
}

Status size_check(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return err("GIF frames must be 1 to 65535 pixels wide and high, not " + std::to_string(width) + "x" +
               std::to_string(height));
  }
  return {};
}

// The pixel count is checked as well as the sides, since later steps take one index per pixel from
// the buffer.
Status frame_check(const RgbaImage& f, uint32_t width, uint32_t height) {
  if (f.width != width || f.height != height || f.pixels.size() != size_t{width} * height * 4) {
    return err("GIF frame of " + std::to_string(f.width) + "x" + std::to_string(f.height) + " in a " +
               std::to_string(width) + "x" + std::to_string(height) + " animation");
  }
  return {};
}

}  // namespace

GifWriter::GifWriter(uint32_t width, uint32_t height, int sample_factor)
    : width_(width), height_(height), sample_factor_(sample_factor) {
  out_.reserve(size_t{64} + size_t{width} * height);  // the header and about a frame
  put_header(out_, width, height);
}

Result<GifWriter> GifWriter::open(uint32_t width, uint32_t height, int sample_factor) {
  if (auto ok = size_check(width, height); !ok) return err(ok.error());
  return GifWriter(width, height, sample_factor);
}

Status GifWriter::add(const RgbaImage& frame) {
  if (auto ok = frame_check(frame, width_, height_); !ok) return ok;
  // Goes straight to the output, ahead of any frames still queued; mixing add() with queue()
  // therefore changes the order.
  put_frame(out_, width_, height_, quantize_frame(frame, sample_factor_));
  ++frames_;
  return {};
}

Status GifWriter::queue(RgbaImage frame) {
  if (auto ok = frame_check(frame, width_, height_); !ok) return ok;
  queued_.emplace_back(std::move(frame.pixels), sample_factor_);
  // Counted on queueing, so frames() includes frames that are not yet written.
  ++frames_;
  return {};
}

// Works on the oldest frame only: each call either advances its quantiser by one stage or slice,
// or writes the finished frame and drops it.
bool GifWriter::step() {
  if (queued_.empty()) return false;
  FrameQuantizer& next = queued_.front();
  if (!next.done()) {
    next.step();
    return true;
  }
  // Writing a quantised frame (its code stream) is one slice of its own.
  put_frame(out_, width_, height_, std::move(next).take());
  queued_.pop_front();
  return !queued_.empty();
}

std::vector<uint8_t> GifWriter::finish() && {
  // Drains the queue first, because nothing may follow the trailer byte.
  while (step()) {
  }
  out_.push_back(0x3B);
  return std::move(out_);
}

Result<std::vector<uint8_t>> encode_gif(uint32_t width, uint32_t height, std::span<const RgbaImage> frames,
                                        int sample_factor) {
  auto writer = GifWriter::open(width, height, sample_factor);
  if (!writer) return err(writer.error());
  // Every frame is checked before any is encoded.
  for (const RgbaImage& f : frames) {
    if (auto ok = frame_check(f, width, height); !ok) return err(ok.error());
  }
  // The result can be ignored: add() repeats the check that every frame has just passed. With no
  // frames the file is header and trailer alone.
  for (const RgbaImage& f : frames) (void)writer->add(f);
  return std::move(*writer).finish();
}

}  // namespace tavimor
