#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "fakes/fake_app.h"

namespace tavimor::fakes {

// Each value is cut to its low 8 bits, so large and negative coordinates wrap: x = -1, y = 0 gives
// -7, stored as 249. Position (3, 2) reads as 23, 13, 12, 255.
void FakeScreen::pattern(int32_t x, int32_t y, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(x * 7 + y);
  out[1] = static_cast<uint8_t>(y * 5 + 3);
  out[2] = static_cast<uint8_t>((x ^ y) + 11);
  out[3] = 255;
}

Result<RgbaImage> FakeScreen::capture(const Monitor& m) {
  // Counted before any outcome, so a capture that fails counts too. `call` keeps the value from
  // before the increment.
  const int call = captures++;
  if (trace) trace->push_back("capture");
  // The hook wins over `capture_error`; a test that sets both gets the hook's answer.
  if (on_capture) return on_capture(m, call);
  if (capture_error) return err(*capture_error);
  // Widened to size_t before multiplying, so a large monitor does not overflow 32 bits. The
  // default 64x48 monitor takes 12288 bytes.
  RgbaImage img{m.width, m.height, PixelBytes(size_t{m.width} * m.height * 4)};
  for (uint32_t y = 0; y < m.height; ++y) {
    for (uint32_t x = 0; x < m.width; ++x) {
      // Adding the monitor's origin makes column 0 of a monitor at x = 64 read as desktop column
      // 64.
      pattern(m.x + static_cast<int32_t>(x), m.y + static_cast<int32_t>(y), &img.pixels[(size_t{y} * m.width + x) * 4]);
    }
  }
  return img;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tavimor-test-" + std::to_string(rd()));
    // False means the folder already exists, so another number is drawn; other failures throw and
    // end the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing when cleanup fails.
  std::error_code ec;
  // A test may have taken away rights on the folder, and without them its contents could not be
  // removed. Only the folder itself gets them back.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

Status FakeHotkeys::register_hotkey(const Hotkey& h) {
  if (held_by_others.count(h.key)) return err("HotKey already registered: " + h.key);
  registered.push_back(h);
  return {};
}

Status FakeAutostart::disable() {
  if (error) return err(*error);
  // Same text as XdgAutostart gives when there is no entry to remove.
  if (!enabled) return err("No such file or directory (os error 2)");
  enabled = false;
  return {};
}

FakeApp::FakeApp() {
  icon.width = icon.height = 32;
  icon.pixels.assign(32 * 32 * 4, 0xff);
}

Status FakeApp::show_window(std::string_view label) {
  calls.push_back("show " + std::string(label));
  if (show_error) return err(*show_error);
  const auto it = windows.find(label);
  if (it == windows.end()) return err("window not found");
  it->second = true;
  return {};
}

Status FakeApp::hide_window(std::string_view label) {
  calls.push_back("hide " + std::string(label));
  if (hide_error) return err(*hide_error);
  const auto it = windows.find(label);
  if (it == windows.end()) return err("window not found");
  it->second = false;
  // A hidden window loses its backdrop, so showing it again starts without one.
  backdrops.erase(std::string(label));
  return {};
}

void FakeApp::set_backdrop(std::string_view label, const RgbaImage& image) {
  const bool none = image.pixels.empty();
  calls.push_back("backdrop " + std::string(label) + " " +
                  (none ? std::string("none") : std::to_string(image.width) + "x" + std::to_string(image.height)));
  if (none) {
    backdrops.erase(std::string(label));
  } else {
    backdrops[std::string(label)] = image;
  }
}

Status FakeApp::focus_window(std::string_view label) {
  calls.push_back("focus " + std::string(label));
  if (focus_error) return err(*focus_error);
  // Unlike show and hide, this accepts a label that is not in `windows`.
  focused = std::string(label);
  return {};
}

bool FakeApp::window_visible(std::string_view label) {
  const auto it = windows.find(label);
  return it != windows.end() && it->second;
}

Status FakeApp::emit(std::string_view event, std::string payload_json) {
  calls.push_back("emit " + std::string(event));
  if (emit_error) return err(*emit_error);
  events.push_back({std::string(event), std::move(payload_json)});
  return {};
}

Status FakeApp::create_tray(TrayOptions entry) {
  calls.push_back("tray " + entry.id);
  if (tray_error) return err(*tray_error);
  tray = std::move(entry);
  return {};
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace tavimor::fakes
