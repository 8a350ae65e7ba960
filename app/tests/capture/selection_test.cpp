/*
 * Checks how a region selection starts and is cancelled, against a fake app that records service
 * and window calls in order. A start captures a monitor, puts the still behind the overlay window,
 * shows and focuses it, and then sends the page an event; if no still can be had, it goes on with
 * a live event instead. The order matters as much as the result, so whole call lists are compared.
 * Cancelling hides the overlay and drops the still.
 */
#include "capture/selection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "fakes/fake_app.h"
#include "png_decode.h"

namespace tavimor {
namespace {

using fakes::FakeApp;
using Calls = std::vector<std::string>;

// Gathers six bits per character and emits a byte whenever eight are ready. It stops at the first
// character outside the alphabet, which includes the '=' padding, and drops the bits left over:
// "TWE=" gives 18 bits, so two bytes, "Ma", and two unused bits.
std::vector<uint8_t> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    // Old bits are not cleared. They shift out at the top of the unsigned value, and the cast to a
    // byte below cuts off the ones that were already used.
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(StartSelection, SendsTheFirstMonitorsStillAsAPngDataUrl) {
  FakeApp app;
  app.trace_services();
  // The first listed monitor is taken even though it is not at the origin.
  app.screen.monitor_list = {{1920, 0, 40, 30}, {0, 0, 64, 48}};
  ASSERT_TRUE(start_selection(app).ok());
  EXPECT_EQ(app.calls, (Calls{"monitors", "capture", "backdrop overlay 40x30", "show overlay", "focus overlay",
                              "emit tavimor:frozen"}));
  ASSERT_EQ(app.events.size(), 1u);
  const auto payload = nlohmann::json::parse(app.events[0].payload);
  EXPECT_EQ(payload["width"], 40);
  EXPECT_EQ(payload["height"], 30);
  const std::string url = payload["data_url"];
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  const std::string b64 = url.substr(prefix.size());
  // Padded base64 comes in groups of four characters. The decoder above would accept a missing
  // '=', so the length is checked separately.
  EXPECT_EQ(b64.size() % 4, 0u);
  EXPECT_EQ(b64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  const auto png = testing::decode_png(base64_decode(b64));
  ASSERT_TRUE(png.has_value());
  // Captures the same monitor again for comparison. This comes after the call list has been
  // checked, so the extra capture can't disturb it.
  auto expected = app.screen.capture(app.screen.monitor_list[0]);
  EXPECT_EQ(png->image.width, 40u);
  EXPECT_EQ(png->image.height, 30u);
  EXPECT_EQ(png->image.pixels, expected->pixels);
  // The window shows the same still beneath the page until it is hidden.
  ASSERT_EQ(app.backdrops.count("overlay"), 1u);
  EXPECT_EQ(app.backdrops["overlay"].pixels, expected->pixels);
  // Cancelling must also release the backdrop, or the old still would remain behind the window.
  ASSERT_TRUE(cancel_selection(app).ok());
  EXPECT_EQ(app.backdrops.count("overlay"), 0u);
}

struct StartCase {
  std::string name;
  std::function<void(FakeApp&)> setup;
  bool gif;
  std::optional<std::string> error;  // the caller's rejection text
  // The complete list in order, so an extra call fails the case just as a missing one does.
  Calls calls;
  // Without a value, nothing at all may be written to stderr.
  std::optional<std::string> log;  // the capture failure text in the log line
  // Without a value the events are not looked at; the call list still tells whether one was sent.
  std::optional<std::string> event_payload;
};

TEST(StartSelection, FollowsTheLiveFallbackAndTheWindowFailures) {
  const auto no_monitors = [](FakeApp& a) { a.screen.monitor_list.clear(); };
  // There is no "capture" because these cases fail while picking a monitor. The backdrop is set to
  // none before the window shows, so no earlier still can appear in live mode.
  const Calls live = {"monitors", "backdrop overlay none", "show overlay", "focus overlay", "emit tavimor:start"};
  const StartCase cases[] = {
      {"no monitor: live", no_monitors, false, std::nullopt, live, "no monitors found", "null"},
      {"listing fails: live", [](FakeApp& a) { a.screen.monitors_error = "randr gone"; }, false, std::nullopt, live,
       "randr gone", "null"},
      {"capture fails: live", [](FakeApp& a) { a.screen.capture_error = "shm refused"; }, false, std::nullopt,
       {"monitors", "capture", "backdrop overlay none", "show overlay", "focus overlay", "emit tavimor:start"},
       "shm refused", "null"},
      {"gif, capture fails", [](FakeApp& a) { a.screen.capture_error = "shm refused"; }, true, std::nullopt,
       {"monitors", "capture", "backdrop overlay none", "show overlay", "focus overlay", "emit tavimor:gif-live"},
       "shm refused", "null"},
      {"encoding fails after the window shows: live, backdrop dropped",
       [](FakeApp& a) {
         // Four bytes for a 64x48 image that needs 12288. The capture itself succeeds, so the
         // still is already on screen when the encoder refuses the buffer, and the backdrop has to
         // be taken away again.
         a.screen.on_capture = [](const Monitor& m, int) -> Result<RgbaImage> {
           return RgbaImage{m.width, m.height, PixelBytes(4)};
         };
       },
       false, std::nullopt,
       {"monitors", "capture", "backdrop overlay 64x48", "show overlay", "focus overlay", "backdrop overlay none",
        "emit tavimor:start"},
       "PNG encoding failed: the pixel buffer does not match the image size", "null"},
      {"gif, frozen", [](FakeApp&) {}, true, std::nullopt,
       {"monitors", "capture", "backdrop overlay 64x48", "show overlay", "focus overlay", "emit tavimor:gif-start"},
       std::nullopt, std::nullopt},
      {"selector closed, still taken", [](FakeApp& a) { a.windows.erase("overlay"); }, false, std::nullopt,
       {"monitors", "capture"}, std::nullopt, std::nullopt},
      {"selector closed, capture fails: still logged",
       [](FakeApp& a) {
         // With no overlay window the fallback is still logged, but no window call or event
         // follows.
         a.windows.erase("overlay");
         a.screen.monitor_list.clear();
       },
       true, std::nullopt, {"monitors"}, "no monitors found", std::nullopt},
      {"selector already shown: not hidden first", [](FakeApp& a) { a.windows["overlay"] = true; }, false,
       std::nullopt,
       {"monitors", "capture", "backdrop overlay 64x48", "show overlay", "focus overlay", "emit tavimor:frozen"},
       std::nullopt, std::nullopt},
      {"show fails", [](FakeApp& a) { a.show_error = "show refused"; }, false, "show refused",
       {"monitors", "capture", "backdrop overlay 64x48", "show overlay"}, std::nullopt, std::nullopt},
      {"focus fails: stays shown, no event", [](FakeApp& a) { a.focus_error = "focus refused"; }, false,
       "focus refused", {"monitors", "capture", "backdrop overlay 64x48", "show overlay", "focus overlay"},
       std::nullopt, std::nullopt},
      {"live, emit fails", [](FakeApp& a) {
         // Clearing the monitors as well sends this case down the live path, so the failing call
         // is the live event.
         a.emit_error = "page gone";
         a.screen.monitor_list.clear();
       },
       false, "page gone", live, "no monitors found", std::nullopt},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.trace_services();
    c.setup(app);
    ::testing::internal::CaptureStderr();
    // The capture of stderr must already be running here, and it ends on the next line so that the
    // log holds just what this call wrote.
    const Status status = c.gif ? start_gif_selection(app) : start_selection(app);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.ok(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(status.error(), *c.error);
    }
    EXPECT_EQ(app.calls, c.calls);
    // Compared as a whole: a start that goes as planned, or fails in a window call, has to leave
    // the log empty.
    EXPECT_EQ(log, c.log ? "[tavimor] frozen capture failed, live fallback: " + *c.log + "\n" : "");
    if (c.event_payload) {
      ASSERT_EQ(app.events.size(), 1u);
      EXPECT_EQ(app.events[0].payload, *c.event_payload);
    }
    // The window was shown before focusing failed, and the error must not hide it again.
    if (c.name == "focus fails: stays shown, no event") {
      EXPECT_TRUE(app.window_visible("overlay"));
    }
  }
}

TEST(CancelSelection, HidesTheSelectorAndNeverFails) {
  FakeApp shown;
  shown.windows["overlay"] = true;
  EXPECT_TRUE(cancel_selection(shown).ok());
  EXPECT_FALSE(shown.window_visible("overlay"));

  // The hide is tried once and its failure is swallowed. Window calls are recorded even without
  // trace_services, which this test doesn't turn on.
  FakeApp refusing;
  refusing.hide_error = "hide refused";
  EXPECT_TRUE(cancel_selection(refusing).ok());
  EXPECT_EQ(refusing.calls, Calls{"hide overlay"});

  // Without the window, hiding isn't even attempted.
  FakeApp closed;
  closed.windows.erase("overlay");
  EXPECT_TRUE(cancel_selection(closed).ok());
  EXPECT_TRUE(closed.calls.empty());
}

}  // namespace
}  // namespace tavimor
