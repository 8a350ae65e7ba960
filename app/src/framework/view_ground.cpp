/*
 * Switches a web view between compositing on a clear ground and painting uncomposited on opaque
 * black, and waits by script for a page's pictures.
 */
#include "framework/view_ground.h"

namespace tavimor {

namespace {

// A failed decode is caught and turned into a finished one, so one broken picture cannot reject
// the whole wait.
constexpr char kPicturesScript[] =
    "await Promise.all(Array.from(document.images, (i) => (i.src ? i.decode().catch(() => {}) : null)));"
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));";

constexpr char kPicturesWorld[] = "tavimor-pictures";

}  // namespace

// The caller owns the returned reference.
WebKitSettings* transparent_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

void set_view_ground(WebKitWebView* view, bool covered) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  const auto policy = covered ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  // Policy and colour are each compared first, so a repeated call with the same `covered` sets
  // nothing again.
  if (webkit_settings_get_hardware_acceleration_policy(settings) != policy) {
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
  }
  const GdkRGBA ground{0, 0, 0, covered ? 1.0 : 0.0};
  GdkRGBA now{};
  webkit_web_view_get_background_color(view, &now);
  if (!gdk_rgba_equal(&now, &ground)) webkit_web_view_set_background_color(view, &ground);
}

void await_page_pictures(WebKitWebView* view, GAsyncReadyCallback done, gpointer data) {
  // No cancellable is passed, so `data` must stay valid until `done` runs.
  webkit_web_view_call_async_javascript_function(view, kPicturesScript, -1, nullptr, kPicturesWorld, nullptr,
                                                 nullptr, done, data);
}

}  // namespace tavimor
