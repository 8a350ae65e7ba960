#include "capture/selection.h"

#include <chrono>
#include <future>
#include <string_view>
#include <system_error>

#include "capture/frozen_capture.h"
#include "capture/snap_region.h"
#include "commands/events.h"
#include "commands/window_labels.h"
#include "util/log.h"

namespace tavimor {

namespace {

// Long enough for the compositor to take the hidden selector off the screen.
constexpr unsigned kHideWaitMs = 200;

// How long the main thread waits for the encoding at a time before it lets
// the program's other due work run.
constexpr std::chrono::milliseconds kEncodeCheck{2};

// Encodes the still on a worker thread while the main thread keeps taking its
// turns: meanwhile the selector, just shown, gets its first frames drawn and
// sent, so the page is ready for input when its still arrives. The caller
// waits all the same; handlers that arrive meanwhile run after it.
Result<FrozenCapture> encode_while_drawing(Clock& clock, const RgbaImage& image) {
  std::future<Result<FrozenCapture>> encoded;
  try {
    encoded = std::async(std::launch::async, [&image] { return frozen_capture_of(image); });
  } catch (const std::system_error&) {
    return frozen_capture_of(image);  // no thread to be had: encoded here
  }
  while (encoded.wait_for(kEncodeCheck) != std::future_status::ready) clock.pass_turn();
  return encoded.get();
}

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
  auto still = encode_while_drawing(app.services().clock, *image);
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
