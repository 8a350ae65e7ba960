#include "framework/loop_clock.h"

#include <gdk/gdk.h>
#include <glib.h>

namespace tavimor {

namespace {

// A source that only wakes the loop at its ready time, once.
gboolean wake_once(GSource* source, GSourceFunc, gpointer) {
  g_source_set_ready_time(source, -1);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs wake_funcs = {nullptr, nullptr, &wake_once, nullptr, nullptr, nullptr};

// Everything drawn meanwhile has reached the display server, so a capture
// taken next sees it.
void sync_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr) gdk_display_sync(display);
}

}  // namespace

void LoopClock::sleep_us(int64_t us) {
  if (us <= 0) return;
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) {
    base_.sleep_us(us);
    return;
  }
  const int64_t deadline = base_.steady_us() + us;
  GSource* wake = g_source_new(&wake_funcs, sizeof(GSource));
  g_source_attach(wake, context);
  for (int64_t now = base_.steady_us(); now < deadline; now = base_.steady_us()) {
    // Ready times count on GLib's own monotonic clock.
    g_source_set_ready_time(wake, g_get_monotonic_time() + (deadline - now));
    g_main_context_iteration(context, TRUE);
  }
  g_source_destroy(wake);
  g_source_unref(wake);
  g_main_context_release(context);
  sync_display();
}

void LoopClock::pass_turn() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return;
  // A bounded number: a source that is always ready cannot keep the caller.
  for (int i = 0; i < 8 && g_main_context_iteration(context, FALSE); ++i) {
  }
  g_main_context_release(context);
}

}  // namespace tavimor
