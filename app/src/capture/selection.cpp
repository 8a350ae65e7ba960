#include "capture/selection.h"

#include <string_view>

#include "capture/frozen_capture.h"
#include "commands/events.h"
#include "util/log.h"

namespace tavimor {

namespace {

// Both starts: the still first, then the selector, then the event that tells
// the selector which mode it runs in. The selector window also gets the still
// as its backdrop, so it is on screen the moment the window is, while the page
// decodes its own copy; in live mode the window has none.
Status start(AppHandle& app, std::string_view frozen_event, std::string_view live_event) {
  Screen& screen = app.services().screen;
  RgbaImage image;
  auto still = capture_frozen(screen, &image);
  if (!still) log_line("frozen capture failed, live fallback: " + still.error());
  if (!app.has_window(kWindowOverlay)) {
    screen.recycle(std::move(image));
    return {};
  }
  app.set_backdrop(kWindowOverlay, std::move(image));
  if (auto shown = app.show_window(kWindowOverlay); !shown) return shown;
  if (auto focused = app.focus_window(kWindowOverlay); !focused) return focused;
  if (still) return app.emit(frozen_event, serialize_frozen_capture(*still));
  return app.emit(live_event, "null");
}

}  // namespace

Status start_selection(AppHandle& app) { return start(app, kEventFrozen, kEventStart); }

Status start_gif_selection(AppHandle& app) { return start(app, kEventGifStart, kEventGifLive); }

Status cancel_selection(AppHandle& app) {
  if (app.has_window(kWindowOverlay)) (void)app.hide_window(kWindowOverlay);
  return {};
}

}  // namespace tavimor
