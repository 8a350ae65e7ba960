#pragma once
// Writing RGBA frames as one looping GIF89a file in memory.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "capture/gif_quantize.h"
#include "platform/image.h"
#include "util/result.h"

namespace tavimor {

// Every frame must be width x height; each gets its own colour table (see
// quantize_frame), a delay of 0 and disposal method 1, and the file loops for
// ever. `sample_factor` is NeuQuant's (1 best .. 30 fastest).
Result<std::vector<uint8_t>> encode_gif(uint32_t width, uint32_t height, std::span<const RgbaImage> frames,
                                        int sample_factor);

// The same file built one frame at a time, so that the work can be spread
// over a recording; only the encoded bytes are held.
class GifWriter {
 public:
  // Refuses a size that a GIF cannot hold, with encode_gif's text.
  static Result<GifWriter> open(uint32_t width, uint32_t height, int sample_factor);
  // Refuses a frame of another size, with encode_gif's text.
  Status add(const RgbaImage& frame);
  // The same, but the frame's work waits for step() or finish(); frames are
  // written in the order they were queued.
  Status queue(RgbaImage frame);
  // Does one slice of the queued work (a few milliseconds); false when none
  // is left.
  bool step();
  bool pending() const { return !queued_.empty(); }
  size_t frames() const { return frames_; }
  // The whole file, trailer included, after the queued work; the writer is
  // spent.
  std::vector<uint8_t> finish() &&;

 private:
  GifWriter(uint32_t width, uint32_t height, int sample_factor);
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int sample_factor_ = 0;
  size_t frames_ = 0;
  std::vector<uint8_t> out_;
  std::deque<FrameQuantizer> queued_;
};

}  // namespace tavimor
