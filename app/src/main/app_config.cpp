#include "main/app_config.h"

#include "commands/window_labels.h"

namespace tavimor {

namespace {

AppConfig make_config() {
  AppConfig c;
  c.identity = {"Tavimor", "0.1.0", "com.tavimor.app"};

  WindowEntry main;
  main.label = std::string(kWindowMain);
  main.page = "index.html";
  main.title = "Tavimor";
  main.width = 880;
  main.height = 620;
  main.background = "#14161a";  // the main page's body
  // Painted without the compositor: in software GL each of its frames, even
  // one that redraws a strip at its edge while the selector covers it,
  // composited the whole window (some 150 ms of CPU for each pointer move of
  // a drag), and its GL buffers took some 100 MiB.
  main.composited = false;

  WindowEntry overlay;
  overlay.label = std::string(kWindowOverlay);
  overlay.page = "overlay.html";
  overlay.title = "Tavimor Selector";
  overlay.width = 800;
  overlay.height = 600;
  overlay.visible = false;
  overlay.fullscreen = true;
  overlay.transparent = true;
  overlay.decorated = false;
  overlay.always_on_top = true;
  overlay.skip_taskbar = true;
  overlay.backdrop_shade = 0.35;  // the selector page's shade
  overlay.composited = false;     // a drag changes little of a full-screen page

  WindowEntry editor;
  editor.label = std::string(kWindowEditor);
  editor.page = "editor.html";
  editor.title = "Tavimor Editor";
  editor.width = 980;
  editor.height = 720;
  editor.min_size = std::pair{640, 480};
  editor.visible = false;
  editor.background = "#10131a";  // the editor page's body
  editor.composited = false;  // likewise

  c.windows = {main, overlay, editor};
  return c;
}

}  // namespace

const AppConfig& app_config() {
  static const AppConfig config = make_config();
  return config;
}

}  // namespace tavimor
