#pragma once
// How a transparent window's web view paints. Composited on a transparent
// ground, every frame is made anew and the view lets what lies beneath it
// show through; each frame renders and sends the whole window. Once the page
// covers the whole window (a still over a backdrop), the view can paint on an
// opaque ground without compositing: a change then repaints and sends only
// the part of the page it touched. Without compositing, a transparent view
// lays each repaint over its earlier picture: a translucent shade darkens.
#include <webkit2/webkit2.h>

namespace tavimor {

// Settings for a new transparent window's view: it starts without
// compositing, the way its showings over a still paint.
WebKitSettings* transparent_view_settings();

// `covered`: the page covers the window, paint on an opaque ground without
// compositing; otherwise transparent and composited.
void set_view_ground(WebKitWebView* view, bool covered);

// Answers (through `done`, on the main loop) once every picture of the page
// is decoded and the page has drawn two frames since: a page that shows a
// picture as soon as it is decoded then has it on screen. Runs in a script
// world of its own, out of the page's reach.
void await_page_pictures(WebKitWebView* view, GAsyncReadyCallback done, gpointer data);

}  // namespace tavimor
