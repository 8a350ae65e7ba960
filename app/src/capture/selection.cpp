#include "capture/selection.h"

#include <string_view>

#include "capture/frozen_capture.h"
#include "capture/snap_region.h"
#include "commands/events.h"
#include "commands/window_labels.h"
#include "util/log.h"

namespace tavimor {

namespace {

// Long enough for the compositor to take the hidden selector off the screen.
constexpr unsigned kHideWaitMs = 200;

// Both starts: the still first, then the selector, then the event that tells
// the selector which mode it runs in. The selector window gets the still as
// its backdrop and shows it from the moment it is mapped; only then is the
// still encoded for the page, which lays its own decoded copy over the same
// pixels. A still that cannot be encoded ends in live mode, backdrop dropped.
Status start(AppHandle& app, std::string_view frozen_event, std::string_view live_event) {
  auto image = capture_first_monitor(app.services().screen);
  if (!image) log_line("frozen capture failed, live fallback: " + image.error());
  if (!app.has_window(kWindowOverlay)) return {};
  if (image) {
    app.set_backdrop(kWindowOverlay, *image);  // by reference: a full-screen still is not copied
  } else {
    app.set_backdrop(kWindowOverlay, RgbaImage{});
  }
  if (auto shown = app.show_window(kWindowOverlay); !shown) return shown;
  if (auto focused = app.focus_window(kWindowOverlay); !focused) return focused;
  if (!image) return app.emit(live_event, "null");
  // Encoded at once, on all cores, while the main loop waits: that takes
  // 60-90 ms at 3840 x 2160, where single turns of the loop run meanwhile took
  // 130-350 ms there (the engine taking in the page's first frames), and the
  // page got its still only after them. The backdrop and its shade are on the
  // screen already.
  auto still = frozen_capture_of(*image);
  *image = {};  // the full-screen buffer is not kept past this point
  if (!still) {
    log_line("frozen capture failed, live fallback: " + still.error());
    app.set_backdrop(kWindowOverlay, RgbaImage{});
    return app.emit(live_event, "null");
  }
  return app.emit(frozen_event, serialize_frozen_capture(*still));
}

}  // namespace

Status start_selection(AppHandle& app) { return start(app, kEventFrozen, kEventStart); }

Status start_gif_selection(AppHandle& app) { return start(app, kEventGifStart, kEventGifLive); }

Status cancel_selection(AppHandle& app) {
  if (app.has_window(kWindowOverlay)) (void)app.hide_window(kWindowOverlay);
  return {};
}

Result<Monitor> hide_selector_and_pick_monitor(AppHandle& app, int32_t x, int32_t y, uint32_t w, uint32_t h) {
  (void)cancel_selection(app);
  Services& services = app.services();
  services.clock.sleep_ms(kHideWaitMs);
  auto monitors = services.screen.monitors();
  if (!monitors) return err(monitors.error());
  if (monitors->empty()) return err("no monitors found");
  return (*monitors)[choose_monitor(*monitors, x, y, w, h)];
}

}  // namespace tavimor
