// The least a web-page selector can be on this engine: a full-screen view that
// shows a still under a shade and one rectangle that follows a drag, painted
// the way the program paints its selector over a still (no compositor, an
// opaque ground, CPU painting where there is no render node). No magnifier,
// no size read-out, no bridge. The engine-floor bench measures its drags and
// its memory beside the program's and the peer's. With --magnifier the page
// also has the selector's size read-out and magnifier (same look, same place,
// same zoom), to tell the engine's cost of those from the program's own.
//
//   bare_selector [--magnifier] STILL.png
// Starts hidden; SIGUSR1 shows it, Escape hides it, SIGTERM ends it.
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

GtkWidget* g_window = nullptr;

bool has_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

gboolean on_show(gpointer) {
  gtk_widget_show(g_window);
  gtk_window_present(GTK_WINDOW(g_window));
  return G_SOURCE_CONTINUE;
}

gboolean on_end(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_Escape) gtk_widget_hide(window);
  return FALSE;
}

std::string page(const std::string& still_uri, bool magnifier) {
  std::string html = R"(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; overflow: hidden; cursor: crosshair; }
#still, #shade, #rect, #dims, #mag { position: fixed; }
#still { inset: 0; width: 100vw; height: 100vh; }
#shade { inset: 0; background: rgba(0,0,0,.35); }
#rect { box-sizing: content-box; border: 2px solid #5aa9ff; background: rgba(90,169,255,.12); visibility: hidden; }
#dims { background: #000; color: #fff; font: 12px monospace; padding: 2px 6px; border-radius: 4px; visibility: hidden; }
#mag { box-sizing: content-box; width: 150px; height: 150px; border: 2px solid #5aa9ff; border-radius: 50%;
  overflow: hidden; background: #000; box-shadow: 0 4px 20px rgba(0,0,0,.6); visibility: hidden; }
#magimg { position: absolute; max-width: none; transform-origin: 0 0; }
#cross, #crossv { position: absolute; background: rgba(90,169,255,.7); }
#cross { left: 50%; top: 50%; width: 100%; height: 1px; }
#crossv { left: 50%; top: 0; width: 1px; height: 100%; }
</style></head><body><img id="still" src="STILL" alt=""><div id="shade"></div><div id="rect"></div>)";
  if (magnifier) {
    html += R"(<div id="dims"></div><div id="mag"><img id="magimg" src="STILL" alt=""><div id="cross"></div><div id="crossv"></div></div>)";
  }
  html += R"(<script>
const $ = (id) => document.getElementById(id);
const rect = $('rect'), dims = $('dims'), mag = $('mag'), magimg = $('magimg');
let start = null;
function draw(e) {
  const left = Math.min(start.x, e.clientX), top = Math.min(start.y, e.clientY);
  const w = Math.abs(start.x - e.clientX), h = Math.abs(start.y - e.clientY);
  rect.style.left = (left - 2) + 'px';
  rect.style.top = (top - 2) + 'px';
  rect.style.width = w + 'px';
  rect.style.height = h + 'px';
  rect.style.visibility = 'visible';
  if (!dims) return;
  dims.style.left = left + 'px';
  dims.style.top = (top - 22) + 'px';
  dims.textContent = `${w} × ${h}px`;
  dims.style.visibility = 'visible';
}
function moveMag(cx, cy) {
  if (!mag) return;
  let left = cx + 24, top = cy + 24;
  if (left + 150 > innerWidth) left = cx - 174;
  if (top + 150 > innerHeight) top = cy - 174;
  mag.style.left = left + 'px';
  mag.style.top = top + 'px';
  mag.style.visibility = 'visible';
  magimg.style.width = innerWidth + 'px';
  magimg.style.height = innerHeight + 'px';
  magimg.style.transform = 'scale(3)';
  magimg.style.left = -(cx * 3 - 75) + 'px';
  magimg.style.top = -(cy * 3 - 75) + 'px';
}
addEventListener('mousedown', (e) => { start = { x: e.clientX, y: e.clientY }; draw(e); });
addEventListener('mousemove', (e) => { if (start) draw(e); moveMag(e.clientX, e.clientY); });
addEventListener('mouseup', () => {
  start = null;
  for (const box of [rect, dims, mag]) if (box) box.style.visibility = 'hidden';
});
</script></body></html>)";
  for (std::size_t at = html.find("STILL"); at != std::string::npos; at = html.find("STILL", at)) {
    html.replace(at, 5, still_uri);
    at += still_uri.size();
  }
  return html;
}

}  // namespace

int main(int argc, char** argv) {
  const bool magnifier = argc == 3 && std::string_view(argv[1]) == "--magnifier";
  if (argc != 2 + (magnifier ? 1 : 0)) {
    std::fprintf(stderr, "usage: bare_selector [--magnifier] STILL.png\n");
    return 2;
  }
  const char* still_path = argv[argc - 1];
  if (!has_render_node()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  gtk_init(&argc, &argv);

  GdkScreen* screen = gdk_screen_get_default();
  g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(g_window);
  gtk_window_set_title(window, magnifier ? "Bare selector with magnifier" : "Bare selector");
  gtk_window_move(window, 0, 0);
  // The screen's size is what the selector covers; monitors do not matter here.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_default_size(window, gdk_screen_get_width(screen), gdk_screen_get_height(screen));
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_fullscreen(window);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);
  const GdkRGBA ground{0, 0, 0, 1};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &ground);
  gtk_container_add(GTK_CONTAINER(g_window), view);
  gtk_widget_show(view);
  g_signal_connect(g_window, "key-press-event", G_CALLBACK(on_key), nullptr);

  std::error_code ec;
  const std::string still = std::filesystem::absolute(still_path, ec).string();
  gchar* still_uri = ec ? nullptr : g_filename_to_uri(still.c_str(), nullptr, nullptr);
  if (still_uri == nullptr) {
    std::fprintf(stderr, "bare_selector: not a file path: %s\n", still_path);
    return 2;
  }
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page(still_uri, magnifier).c_str(), "file:///");
  g_free(still_uri);
  gtk_widget_realize(g_window);

  g_unix_signal_add(SIGUSR1, on_show, nullptr);
  g_unix_signal_add(SIGTERM, on_end, nullptr);
  gtk_main();
  return 0;
}
