// Finishing a still snap: the dragged region becomes a PNG file, the
// clipboard's content and a history entry.
#include <filesystem>
#include <string>
#include <utility>

#include "capture/clipboard_image.h"
#include "capture/png_codec.h"
#include "capture/save_folders.h"
#include "capture/selection.h"
#include "capture/snap_region.h"
#include "commands/events.h"
#include "commands/history_db.h"
#include "commands/window_labels.h"
#include "util/local_time.h"
#include "util/log.h"
#include "util/utf8.h"

namespace tavimor {

// The region passes through hiding, capture, clipping, encoding and saving in that order, and a
// failure in one of these ends the command. Once the file is written, a failed clipboard copy is
// only recorded in the snap.
Result<Snap> finish_selection(AppHandle& app, int32_t x, int32_t y, uint32_t w, uint32_t h,
                              const std::optional<std::string>& save_dir) {
  // Refused before the hide wait and the capture, but the selector still has to go, as the normal
  // path that hides it is not reached.
  if (w < 2 || h < 2) {
    (void)cancel_selection(app);
    return err("selection too small \u2014 drag a bigger area");
  }
  log_line("selection x=" + std::to_string(x) + " y=" + std::to_string(y) + " w=" + std::to_string(w) +
           " h=" + std::to_string(h));
  // Must come before the capture, or the selector could end up in the picture.
  const Result<Monitor> monitor = hide_selector_and_pick_monitor(app, x, y, w, h);
  if (!monitor) return err(monitor.error());
  Services& services = app.services();
  auto shot = services.screen.capture(*monitor);
  if (!shot) return err(shot.error());

  // The capture's own size bounds the crop.
  const auto rect = region_on_monitor(Monitor{monitor->x, monitor->y, shot->width, shot->height}, x, y, w, h);
  // Checked again after clipping: a 100-pixel-wide region with only one column on the monitor
  // passes the first test and is refused here.
  if (!rect || rect->width < 2 || rect->height < 2) {
    services.screen.recycle(std::move(*shot));
    return err("selection outside monitor (spanning monitors is a v0 limit)");
  }
  // The crop owns its pixels, so the full-screen buffer can be handed back before the slow
  // encoding and file work.
  const RgbaImage image = crop(*shot, *rect);
  services.screen.recycle(std::move(*shot));

  const LocalDateTime stamp_time = services.clock.now();
  auto folder = resolve_save_folder(services.folders, save_dir);
  if (!folder) return err(folder.error());
  auto month = month_dir(*folder, services.clock.now());
  if (!month) return err(month.error());
  const std::string name = snap_file_name(stamp_time, "png");

  // One encoding serves the file and the clipboard.
  auto png = encode_png(image);
  if (!png) return err("save failed (" + path_text(*month / name) + "): " + png.error());
  auto written = write_new_snap_file(*month, name, *png);
  if (!written) return err("save failed (" + path_text(*month / name) + "): " + written.error());
  // Taken from the write's answer and not from `name`, because a taken name is saved under a
  // numbered variant such as "-2".
  const std::string path = path_text(*written);
  log_line("saved " + path);

  // The PNG bytes are moved away here, so this has to follow the file write.
  const bool copied = copy_image_to_clipboard(services.clipboard, image, std::move(*png)).ok();

  Snap snap;
  snap.path = path;
  snap.created_at = rfc3339(services.clock.now());
  snap.width = image.width;
  snap.height = image.height;
  snap.clipboard = copied;
  insert_snap(services, snap);
  (void)emit_if_window(app, kWindowMain, kEventNewSnap, serialize_snap(snap));
  return snap;
}

}  // namespace tavimor
