#pragma once
// Recording a region as an animated GIF.
#include <cstdint>
#include <optional>
#include <string>

#include "capture/snap_region.h"
#include "commands/records.h"
#include "framework/app_handle.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "util/result.h"

namespace tavimor {

Result<Snap> finish_gif(AppHandle& app, int32_t x, int32_t y, uint32_t w, uint32_t h,
                        const std::optional<std::string>& save_dir);

// The part of the region on a monitor at (mx, my) whose capture is W x H, in
// capture pixels; width and height are raised to 10, and the rectangle may
// reach past the capture or lie wholly beyond it.
PixelRect gif_crop_rect(int32_t x, int32_t y, uint32_t w, uint32_t h, int32_t mx, int32_t my, uint32_t W,
                        uint32_t H);

struct FrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The size frames of a cw x ch crop are scaled to: at most 480 wide, never
// enlarged, each side at least 10 (single-precision arithmetic, truncated).
FrameSize gif_frame_size(uint32_t cw, uint32_t ch);

struct Recording {
  size_t frames = 0;
  RgbaImage first;  // for the clipboard
};

class GifWriter;

// The 30 attempts of a recording (see gif_recorder.cpp), the frames queued on
// `writer` and encoded by the time it returns.
Recording record_frames(Screen& screen, Clock& clock, const Monitor& monitor, const PixelRect& rect, FrameSize size,
                        GifWriter* writer);

}  // namespace tavimor
