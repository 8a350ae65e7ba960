// Drives the desktop facilities for the end-to-end test: reads commands on
// standard input, one a line, and writes what happens on standard output.
//   hotkey [alt] [control] [shift] <KeyCode>   register a combination
//   unregister                                 unregister all
//   tray                                       show the tray icon with a menu
//   notify <title>|<body>                      show a notification
//   secret-set <name> <value> | secret-get <name> | secret-del <name>
//   open-folder <path>
//   quit
// Answers "ok" or "error: <text>"; events come as "key pressed", "key released",
// "tray left pressed", "tray left released" and "menu <id>"; secret-get answers
// "secret <value>" or "no secret".
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/facilities.h"
#include "platform/platform_factory.h"

namespace {

using namespace tavimor;

std::unique_ptr<HotkeyService> hotkeys;
std::unique_ptr<Notifier> notifier;
std::unique_ptr<TrayIcon> tray;
std::unique_ptr<PlatformServices> platform;

void say(const std::string& line) {
  std::cout << line << std::endl;
}

void answer(const Status& status) { say(status.ok() ? "ok" : "error: " + status.error()); }

RgbaImage test_icon() {
  RgbaImage icon{32, 32, PixelBytes(32 * 32 * 4)};
  for (size_t i = 0; i < icon.pixels.size(); i += 4) {
    icon.pixels[i] = 0x14;
    icon.pixels[i + 1] = 0x16;
    icon.pixels[i + 2] = 0x1a;
    icon.pixels[i + 3] = 0xff;
  }
  return icon;
}

void run(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "hotkey") {
    Hotkey hotkey;
    for (std::string word; words >> word;) {
      if (word == "alt") hotkey.alt = true;
      else if (word == "control") hotkey.control = true;
      else if (word == "shift") hotkey.shift = true;
      else hotkey.key = word;
    }
    answer(hotkeys->register_hotkey(hotkey));
  } else if (command == "unregister") {
    answer(hotkeys->unregister_all());
  } else if (command == "tray") {
    TrayOptions entry{"main", test_icon(), "Tavimor — Ctrl+Shift+S to snap", {{"show", "Show"}, {"quit", "Quit"}}, false,
                  [](std::string_view id) { say("menu " + std::string(id)); },
                  [](bool pressed) { say(pressed ? "tray left pressed" : "tray left released"); },
                  [](std::string_view reason) { say("tray unavailable: " + std::string(reason)); }};
    auto made = make_tray_icon(std::move(entry));
    if (made) tray = std::move(*made);
    say(made ? "ok" : "error: " + made.error());
  } else if (command == "notify") {
    const std::string rest = line.substr(line.find(' ') + 1);
    const auto bar = rest.find('|');
    notifier->notify_async(rest.substr(0, bar), bar == std::string::npos ? "" : rest.substr(bar + 1), answer);
  } else if (command == "secret-set") {
    std::string name, value;
    words >> name >> value;
    answer(platform->services().secrets.store(name, value));
  } else if (command == "secret-get") {
    std::string name;
    words >> name;
    const auto found = platform->services().secrets.lookup(name);
    if (!found) say("error: " + found.error());
    else say(*found ? "secret " + **found : "no secret");
  } else if (command == "secret-del") {
    std::string name;
    words >> name;
    answer(platform->services().secrets.remove(name));
  } else if (command == "open-folder") {
    answer(platform->services().launcher.open_folder(line.substr(line.find(' ') + 1)));
  } else if (command == "quit") {
    gtk_main_quit();
  } else {
    say("error: unknown command");
  }
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* text = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  std::string line(text, length);
  g_free(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  run(line);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  hotkeys = make_hotkey_service([](bool pressed) { say(pressed ? "key pressed" : "key released"); });
  notifier = make_notifier();
  platform = make_platform_services();
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
  say("ready");
  gtk_main();
  tray.reset();
  hotkeys.reset();
  notifier.reset();
  platform.reset();
  g_io_channel_unref(in);
  return 0;
}
