// The capture pipeline on virtual X servers that show the desktop fixtures
// full screen (1920 x 1080 and 3840 x 2160), side by side with scrot writing
// the same screen to a PNG file and with libspng's and libpng's encoders.
// Each case reports the peak resident memory of the process while it ran.
//
//   capture_frozen      capture, PNG in memory, base64 data URL
//   finish_no_wait      a full-monitor snap without its fixed 200 ms wait:
//                       capture, crop, PNG file, PNG and BMP on the clipboard,
//                       history row
#include <X11/Xlib.h>
// Xlib's macro would shadow the project's Status type.
#undef Status
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <png.h>
#include <spng.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/frozen_capture.h"
#include "capture/gif_recorder.h"
#include "capture/png_codec.h"
#include "capture/selection.h"
#include "fixture_png.h"
#include "platform/clipboard_gtk.h"
#include "platform/clock_linux.h"
#include "platform/screen_x11.h"
#include "virtual_x_server.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// A virtual X server whose root window shows a fixture.
struct XServer {
  testing::VirtualXServer server;
  RgbaImage shown;

  XServer(uint32_t width, uint32_t height, const char* fixture) : server(width, height, {"-noreset"}) {
    if (!display()) return;
    shown = bench::load_fixture_png(fixture);
    server.show(shown);
  }
  Display* display() const { return server.display(); }
  const std::string& name() const { return server.name(); }
};

struct Desktops {
  XServer small{1920, 1080, "desktop_1920x1080.png"};
  XServer large{3840, 2160, "desktop_3840x2160.png"};
  XServer& of(int64_t arg) { return arg == 0 ? small : large; }
};

Desktops& desktops() {
  static Desktops d;
  return d;
}

// Resident memory: the peak since the last reset, in MiB. Right after a
// reset the peak is the current size.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_rss_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

size_t libpng_default_size(const RgbaImage& img) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = img.width;
  image.height = img.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, img.pixels.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, img.pixels.data(), 0, nullptr);
  return size;
}

void label_size(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "1920x1080" : "3840x2160"); }

bool ready(benchmark::State& state, XServer& server) {
  if (!server.display() || server.shown.width == 0) {
    state.SkipWithError("no virtual X server or fixture");
    return false;
  }
  return true;
}

void BM_CaptureFrozen(benchmark::State& state) {
  XServer& server = desktops().of(state.range(0));
  if (!ready(state, server)) return;
  label_size(state);
  ScreenX11 screen([&] { return server.display(); });
  // The screen must show the fixture pixel for pixel.
  auto check = screen.capture({0, 0, server.shown.width, server.shown.height});
  if (!check || check->pixels != server.shown.pixels) {
    state.SkipWithError("the captured screen differs from the fixture");
    return;
  }
  const double reference = static_cast<double>(libpng_default_size(*check));
  screen.recycle(std::move(*check));
  reset_peak_rss();
  const double rss_start = peak_rss_mib();
  size_t url_size = 0;
  for (auto _ : state) {
    auto still = capture_frozen(screen);
    if (!still) {
      state.SkipWithError(still.error().c_str());
      return;
    }
    url_size = still->data_url.size();
    benchmark::DoNotOptimize(still->data_url.data());
  }
  const double png_size = static_cast<double>(url_size - 22) * 3 / 4;
  state.counters["png_KiB"] = png_size / 1024;
  state.counters["vs_libpng_default"] = png_size / reference;
  state.counters["peak_rss_growth_MiB"] = peak_rss_mib() - rss_start;
}

void BM_ScreenCapture(benchmark::State& state) {
  XServer& server = desktops().of(state.range(0));
  if (!ready(state, server)) return;
  label_size(state);
  ScreenX11 screen([&] { return server.display(); });
  reset_peak_rss();
  const double rss_start = peak_rss_mib();
  for (auto _ : state) {
    auto image = screen.capture({0, 0, server.shown.width, server.shown.height});
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    screen.recycle(std::move(*image));
  }
  state.counters["peak_rss_growth_MiB"] = peak_rss_mib() - rss_start;
}

void BM_EncodePng(benchmark::State& state) {
  XServer& server = desktops().of(state.range(0));
  if (!ready(state, server)) return;
  label_size(state);
  size_t size = 0;
  for (auto _ : state) {
    auto png = encode_png(server.shown);
    size = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["png_KiB"] = static_cast<double>(size) / 1024;
}

// libspng with zlib: range(1) the level, range(2) the filter choice.
void BM_EncodePngLibspng(benchmark::State& state) {
  XServer& server = desktops().of(state.range(0));
  if (!ready(state, server)) return;
  const int level = static_cast<int>(state.range(1));
  const int filters = static_cast<int>(state.range(2));
  state.SetLabel(std::string(state.range(0) == 0 ? "1920x1080" : "3840x2160") + " zlib " + std::to_string(level) +
                 (filters == SPNG_FILTER_CHOICE_UP ? " up" : " all filters"));
  const RgbaImage& img = server.shown;
  size_t size = 0;
  for (auto _ : state) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
    spng_ihdr ihdr{};
    ihdr.width = img.width;
    ihdr.height = img.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    spng_encode_image(ctx, img.pixels.data(), img.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    int error = 0;
    void* out = spng_get_png_buffer(ctx, &size, &error);
    std::free(out);
    spng_ctx_free(ctx);
  }
  state.counters["png_KiB"] = static_cast<double>(size) / 1024;
}

// scrot writing the same screen to a PNG file.
void BM_Scrot(benchmark::State& state) {
  XServer& server = desktops().of(state.range(0));
  if (!ready(state, server)) return;
  label_size(state);
  const fs::path file = fs::temp_directory_path() / ("tavimor-bench-scrot-" + std::to_string(getpid()) + ".png");
  const std::string display = "DISPLAY=" + server.name();
  std::vector<char*> env = {const_cast<char*>(display.c_str()), nullptr};
  std::string path = file.string();
  char scrot[] = "scrot", overwrite[] = "-o";
  char* argv[] = {scrot, overwrite, path.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    int status = -1;
    if (posix_spawnp(&pid, "scrot", nullptr, nullptr, argv, env.data()) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("scrot is not installed or failed");
      break;
    }
  }
  std::error_code ec;
  fs::remove(file, ec);
}

// An application without windows around the real screen and clipboard; the
// 200 ms wait is skipped.
class NoWaitClock : public Clock {
 public:
  LocalDateTime now() override { return real_.now(); }
  void sleep_ms(unsigned) override {}
  int64_t steady_us() override { return real_.steady_us(); }
  void sleep_us(int64_t) override {}

 private:
  LinuxClock real_;
};

class TempFolders : public KnownFolders {
 public:
  explicit TempFolders(fs::path root) : root_(std::move(root)) {}
  std::optional<fs::path> pictures() override { return root_ / "Pictures"; }
  std::optional<fs::path> data_home() override { return root_ / "data"; }

 private:
  fs::path root_;
};

class NoLauncher : public Launcher {
 public:
  Status open_folder(const fs::path&) override { return {}; }
};

class NoSecrets : public SecretStore {
 public:
  Result<std::optional<std::string>> lookup(std::string_view) override { return std::optional<std::string>{}; }
  Status store(std::string_view, std::string_view) override { return err("no keyring"); }
  Status remove(std::string_view) override { return {}; }
};

class NoHotkeys : public HotkeyService {
 public:
  Status unregister_all() override { return {}; }
  Status register_hotkey(const Hotkey&) override { return {}; }
};

class NoAutostart : public AutostartService {
 public:
  Result<bool> is_enabled() override { return false; }
  Status enable() override { return {}; }
  Status disable() override { return {}; }
};

class NoNotifier : public Notifier {
 public:
  Status notify(std::string_view, std::string_view) override { return {}; }
};

// Takes whatever is offered, for when GTK can't open the display.
class KeepingClipboard : public Clipboard {
 public:
  Status set(std::vector<ClipboardFormat> formats) override {
    kept_ = std::move(formats);
    return {};
  }

 private:
  std::vector<ClipboardFormat> kept_;
};

class BenchApp : public AppHandle {
 public:
  // The clock waits for real only when `real_waits` is set.
  BenchApp(Screen& screen, Clipboard& clipboard, const fs::path& root, bool real_waits = false)
      : folders_(root),
        services_{screen, clipboard, folders_, launcher_, real_waits ? static_cast<Clock&>(real_clock_) : clock_,
                  secrets_} {}
  bool has_window(std::string_view label) override { return label == "main" || label == "overlay"; }
  Status show_window(std::string_view) override { return {}; }
  Status hide_window(std::string_view) override { return {}; }
  Status focus_window(std::string_view) override { return {}; }
  bool window_visible(std::string_view) override { return false; }
  void set_backdrop(std::string_view, const RgbaImage& image) override { benchmark::DoNotOptimize(image.pixels.data()); }
  Status emit(std::string_view, std::string payload) override {
    benchmark::DoNotOptimize(payload.data());
    return {};
  }
  HotkeyService& hotkeys() override { return hotkeys_; }
  AutostartService& autostart() override { return autostart_; }
  Notifier& notifier() override { return notifier_; }
  Status create_tray(TrayOptions) override { return {}; }
  const RgbaImage& window_icon() override { return icon_; }
  void exit(int) override {}
  Services& services() override { return services_; }

 private:
  TempFolders folders_;
  NoLauncher launcher_;
  NoWaitClock clock_;
  LinuxClock real_clock_;
  NoSecrets secrets_;
  NoHotkeys hotkeys_;
  NoAutostart autostart_;
  NoNotifier notifier_;
  RgbaImage icon_;
  Services services_;
};

// The whole start: the still, its event payload, and the event handed to the
// framework (delivery to the page is the framework's part).
void BM_StartSelection(benchmark::State& state) {
  XServer& server = desktops().of(state.range(0));
  if (!ready(state, server)) return;
  label_size(state);
  ScreenX11 screen([&] { return server.display(); });
  KeepingClipboard clipboard;
  BenchApp app(screen, clipboard, fs::temp_directory_path());
  reset_peak_rss();
  const double rss_start = peak_rss_mib();
  for (auto _ : state) {
    if (!start_selection(app).ok()) {
      state.SkipWithError("start_selection failed");
      break;
    }
  }
  state.counters["peak_rss_growth_MiB"] = peak_rss_mib() - rss_start;
}

// Keeps the commands' log lines out of the report while alive.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// A GIF of a whole 1920 x 1080 monitor showing the fixture, with the real
// pauses (200 ms, then 100 ms after each of the 30 captures): the time from
// the call to the answer, of which 3.2 s are those pauses.
void BM_FinishGifFullMonitor(benchmark::State& state) {
  XServer& server = desktops().of(0);
  if (!ready(state, server)) return;
  ScreenX11 screen([&] { return server.display(); });
  KeepingClipboard clipboard;
  const fs::path root = fs::temp_directory_path() / ("tavimor-bench-gif-" + std::to_string(getpid()));
  BenchApp app(screen, clipboard, root, true);
  QuietStderr quiet;
  for (auto _ : state) {
    auto snap = finish_gif(app, 0, 0, server.shown.width, server.shown.height, std::nullopt);
    if (!snap) {
      state.SkipWithError(snap.error().c_str());
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

void BM_FinishSelectionNoWait(benchmark::State& state) {
  XServer& server = desktops().of(state.range(0));
  if (!ready(state, server)) return;
  label_size(state);
  ScreenX11 screen([&] { return server.display(); });
  // The real clipboard when GTK can open the same server.
  setenv("DISPLAY", server.name().c_str(), 1);
  static const bool gtk = gtk_init_check(nullptr, nullptr);
  ClipboardGtk gtk_clipboard;
  KeepingClipboard plain_clipboard;
  Clipboard& clipboard = gtk ? static_cast<Clipboard&>(gtk_clipboard) : plain_clipboard;
  state.SetLabel(std::string(state.range(0) == 0 ? "1920x1080" : "3840x2160") +
                 (gtk ? " GTK clipboard" : " clipboard kept in memory"));

  const fs::path root = fs::temp_directory_path() / ("tavimor-bench-snap-" + std::to_string(getpid()));
  BenchApp app(screen, clipboard, root);
  // Each snap logs two lines; keep them out of the report.
  QuietStderr quiet;
  reset_peak_rss();
  const double rss_start = peak_rss_mib();
  for (auto _ : state) {
    auto snap = finish_selection(app, 0, 0, server.shown.width, server.shown.height, std::nullopt);
    if (!snap) {
      state.SkipWithError(snap.error().c_str());
      break;
    }
  }
  state.counters["peak_rss_growth_MiB"] = peak_rss_mib() - rss_start;
  std::error_code ec;
  fs::remove_all(root, ec);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
}

BENCHMARK(BM_ScreenCapture)->Apply(sizes);
BENCHMARK(BM_CaptureFrozen)->Apply(sizes);
BENCHMARK(BM_StartSelection)->Apply(sizes);
BENCHMARK(BM_Scrot)->Apply(sizes);
BENCHMARK(BM_EncodePng)->Apply(sizes);
BENCHMARK(BM_EncodePngLibspng)
    ->Args({0, 1, SPNG_FILTER_CHOICE_UP})
    ->Args({0, 3, SPNG_FILTER_CHOICE_ALL})
    ->Args({1, 1, SPNG_FILTER_CHOICE_UP})
    ->Args({1, 3, SPNG_FILTER_CHOICE_ALL})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(BM_FinishSelectionNoWait)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_FinishGifFullMonitor)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavimor
