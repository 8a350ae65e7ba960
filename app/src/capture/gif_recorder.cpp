#include "capture/gif_recorder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "capture/clipboard_image.h"
#include "capture/frame_resize.h"
#include "capture/gif_encoder.h"
#include "capture/png_codec.h"
#include "capture/save_folders.h"
#include "capture/selection.h"
#include "commands/events.h"
#include "commands/history_db.h"
#include "commands/window_labels.h"
#include "util/local_time.h"
#include "util/log.h"
#include "util/utf8.h"

namespace tavimor {
namespace {

constexpr uint32_t kMinSide = 10;
constexpr int kAttempts = 30;
constexpr int64_t kAttemptWaitUs = 100'000;
constexpr float kMaxWidth = 480.0f;
constexpr int kSampleFactor = 10;

// The crop rectangle limited to one capture's size; empty when it lies beyond.
RgbaView cut(const RgbaImage& capture, const PixelRect& rect) {
  const uint32_t left = std::min(rect.x, capture.width);
  const uint32_t top = std::min(rect.y, capture.height);
  RgbaView v;
  v.width = std::min(rect.width, capture.width - left);
  v.height = std::min(rect.height, capture.height - top);
  v.stride = size_t{capture.width} * 4;
  v.pixels = capture.pixels.data() + top * v.stride + size_t{left} * 4;
  return v;
}

}  // namespace

// Captures 30 times; after each attempt's capture, cut and resize comes a
// pause of 100 ms, so attempts lie 100 ms plus their own work apart whatever
// the encoding costs. The encoding runs in slices inside the pauses, as far
// as it fits, and the rest after the last attempt; between slices the
// program's other work (painting, clipboard requests) gets its turn. Only the
// first frame is kept whole, for the clipboard, and each full capture is
// handed back before the next. Without a writer (the size cannot be encoded)
// the frames are only counted.
Recording record_frames(Screen& screen, Clock& clock, const Monitor& monitor, const PixelRect& rect, FrameSize size,
                        GifWriter* writer) {
  Recording rec;
  for (int i = 0; i < kAttempts; ++i) {
    Result<RgbaImage> capture = screen.capture(monitor);
    if (!capture) {
      log_line("gif frame " + std::to_string(i) + " dropped: " + capture.error());
    } else {
      RgbaImage frame = resize_triangle(cut(*capture, rect), size.width, size.height);
      screen.recycle(std::move(*capture));
      if (rec.frames++ == 0) rec.first = frame;
      if (writer != nullptr) (void)writer->queue(std::move(frame));
    }
    const int64_t pause_end = clock.steady_us() + kAttemptWaitUs;
    while (writer != nullptr && writer->pending() && clock.steady_us() < pause_end) {
      writer->step();
      clock.pass_turn();
    }
    clock.sleep_us(pause_end - clock.steady_us());
  }
  while (writer != nullptr && writer->step()) clock.pass_turn();
  return rec;
}

namespace {

// Offers the first frame on the clipboard; answers whether that worked.
bool copy_first_frame(Clipboard& clipboard, const RgbaImage& frame) {
  Result<std::vector<uint8_t>> png = encode_png(frame);
  if (!png) {
    log_line("clipboard copy failed: " + png.error());
    return false;
  }
  return copy_image_to_clipboard(clipboard, frame, std::move(*png)).ok();
}

}  // namespace

PixelRect gif_crop_rect(int32_t x, int32_t y, uint32_t w, uint32_t h, int32_t mx, int32_t my, uint32_t W,
                        uint32_t H) {
  const int64_t lx = std::max<int64_t>(int64_t{x} - mx, 0);
  const int64_t ly = std::max<int64_t>(int64_t{y} - my, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + w - mx, W);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h - my, H);
  const int64_t cw = std::max<int64_t>(right - lx, 0);
  const int64_t ch = std::max<int64_t>(bottom - ly, 0);
  return {static_cast<uint32_t>(lx), static_cast<uint32_t>(ly), static_cast<uint32_t>(std::max<int64_t>(cw, kMinSide)),
          static_cast<uint32_t>(std::max<int64_t>(ch, kMinSide))};
}

FrameSize gif_frame_size(uint32_t cw, uint32_t ch) {
  float s = kMaxWidth / static_cast<float>(cw);
  if (s >= 1.0f) s = 1.0f;
  const auto side = [s](uint32_t v) {
    const float scaled = static_cast<float>(v) * s;
    return std::max(static_cast<uint32_t>(scaled), kMinSide);
  };
  return {side(cw), side(ch)};
}

Result<Snap> finish_gif(AppHandle& app, int32_t x, int32_t y, uint32_t w, uint32_t h,
                        const std::optional<std::string>& save_dir) {
  if (w < kMinSide || h < kMinSide) {
    (void)cancel_selection(app);
    return err("selection too small \u2014 drag a bigger area");
  }
  log_line("gif x=" + std::to_string(x) + " y=" + std::to_string(y) + " w=" + std::to_string(w) +
           " h=" + std::to_string(h));
  const Result<Monitor> chosen = hide_selector_and_pick_monitor(app, x, y, w, h);
  if (!chosen) return err(chosen.error());
  const Monitor& monitor = *chosen;
  Services& svc = app.services();

  PixelRect rect;
  {
    Result<RgbaImage> probe = svc.screen.capture(monitor);
    if (!probe) return err(probe.error());
    rect = gif_crop_rect(x, y, w, h, monitor.x, monitor.y, probe->width, probe->height);
    svc.screen.recycle(std::move(*probe));
  }
  const FrameSize size = gif_frame_size(rect.width, rect.height);

  auto writer = GifWriter::open(size.width, size.height, kSampleFactor);
  Recording rec = record_frames(svc.screen, svc.clock, monitor, rect, size, writer ? &*writer : nullptr);
  if (rec.frames == 0) return err("screen recording failed");
  if (!writer) return err(writer.error());
  std::vector<uint8_t> gif = std::move(*writer).finish();
  log_line("gif " + std::to_string(rec.frames) + " frames, " + std::to_string(gif.size() / 1024) + "KB");

  const LocalDateTime name_time = svc.clock.now();
  Result<std::filesystem::path> base = resolve_save_folder(svc.folders, save_dir);
  if (!base) return err(base.error());
  Result<std::filesystem::path> month = month_dir(*base, name_time);
  if (!month) return err(month.error());
  const std::string name = snap_file_name(name_time, "gif");
  Result<std::filesystem::path> path = write_new_snap_file(*month, name, gif);
  if (!path) return err("save failed (" + path_text(*month / name) + "): " + path.error());
  gif.clear();
  gif.shrink_to_fit();

  Snap snap;
  snap.clipboard = copy_first_frame(svc.clipboard, rec.first);
  snap.path = path_text(*path);
  snap.created_at = rfc3339(svc.clock.now());
  snap.width = size.width;
  snap.height = size.height;
  insert_snap(svc, snap);
  (void)emit_if_window(app, kWindowMain, kEventNewSnap, serialize_snap(snap));
  return snap;
}

}  // namespace tavimor
