#pragma once
// Turning one RGBA frame into palette indices for a GIF image.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace tavimor {

struct IndexedFrame {
  std::vector<std::array<uint8_t, 3>> palette;  // 1..256 colours
  std::vector<uint8_t> indices;                 // one per pixel, rows top to bottom
  std::optional<uint8_t> transparent;           // palette index shown as transparent
};

// Pixels with any alpha become opaque; pixels with alpha 0 all take the
// transparent colour, the colour of the last of them in reading order.
// Up to 256 distinct colours give the exact palette, sorted by red, green,
// blue, alpha; more are reduced to 256 by NeuQuant with `sample_factor`.
IndexedFrame quantize_frame(const RgbaImage& frame, int sample_factor);

class NeuQuant;

// quantize_frame cut into slices of bounded work (a few milliseconds each on
// a frame of 480 x 2160), so that it can be spread over the pauses of a
// recording; the outcome is the same.
class FrameQuantizer {
 public:
  // `rgba`: the frame's pixels, 4 bytes each.
  FrameQuantizer(PixelBytes rgba, int sample_factor);
  ~FrameQuantizer();
  FrameQuantizer(FrameQuantizer&&) noexcept;
  FrameQuantizer& operator=(FrameQuantizer&&) noexcept;
  // Does one slice; false once the frame is done.
  bool step();
  bool done() const { return stage_ == Stage::kDone; }
  // The frame, after doing whatever is left.
  IndexedFrame take() &&;

 private:
  static constexpr size_t kLearnSlice = 8192;  // samples
  static constexpr size_t kMapSlice = 32768;   // pixels
  static constexpr size_t kCacheBits = 14;
  enum class Stage { kOpaque, kCount, kLearn, kMap, kDone };
  void make_opaque();
  void count_colours();
  void start_mapping();
  void map_some();
  void finish();

  PixelBytes rgba_;
  int sample_factor_ = 10;
  Stage stage_ = Stage::kOpaque;
  std::optional<std::array<uint8_t, 3>> clear_;
  std::unique_ptr<NeuQuant> net_;
  size_t mapped_ = 0;
  std::vector<uint32_t> cache_key_;
  std::vector<uint8_t> cache_index_;
  std::vector<uint8_t> cache_used_;
  IndexedFrame out_;
};

}  // namespace tavimor
