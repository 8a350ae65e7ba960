/*
 * Runs finish_selection from start to end on a fake desktop and checks every trace it leaves: the
 * file, the clipboard, the history row, the event, the log and the order of calls. The overlay is
 * hidden first, then the region is captured, saved, copied, recorded and announced. Failures up to
 * saving the file must leave nothing behind, while a failing clipboard or history doesn't stop the
 * snap. Each case works in its own temporary home, so files and history never carry over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "capture/clipboard_image.h"
#include "capture/selection.h"
#include "commands/history_db.h"
#include "commands/records.h"
#include "fakes/fake_app.h"
#include "png_decode.h"
#include "util/local_time.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;
using fakes::FakeApp;
using Calls = std::vector<std::string>;

// A fake desktop with a temp home; every member is open to the cases.
struct Desk {
  // The overlay starts out visible, as it would be while the user drags, so that hiding it can be
  // observed.
  Desk() {
    app.folders.pictures_dir = tmp.path() / "Pictures";
    app.folders.data_dir = tmp.path() / "data";
    // Two monitors side by side; the second starts at x = 64.
    app.screen.monitor_list = {{0, 0, 64, 48}, {64, 0, 64, 48}};
    app.windows["overlay"] = true;
    app.trace_services();
  }

  // Keeps what the call wrote to stderr in log, replacing the text of an earlier call. GoogleTest
  // allows one stderr capture at a time, so don't call this while another is running.
  Result<Snap> finish(int32_t x, int32_t y, uint32_t w, uint32_t h, std::optional<std::string> dir = std::nullopt) {
    ::testing::internal::CaptureStderr();
    auto snap = finish_selection(app, x, y, w, h, dir);
    log = ::testing::internal::GetCapturedStderr();
    return snap;
  }

  // A history that can't be read comes back as an empty list, so emptiness alone doesn't prove
  // that the database opened.
  std::vector<Snap> history() {
    auto rows = get_history(app.svc, std::nullopt);
    return rows ? *rows : std::vector<Snap>{};
  }

  // Uses the error code forms, so a folder that was never created counts as holding no snaps
  // instead of throwing.
  std::vector<fs::path> snaps_under(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".png") out.push_back(it->path());
    }
    return out;
  }

  // The desktop pixels of a rectangle as the fake screen shows them.
  static RgbaImage desktop(int32_t x, int32_t y, uint32_t w, uint32_t h) {
    RgbaImage img{w, h, PixelBytes(size_t{w} * h * 4)};
    for (uint32_t row = 0; row < h; ++row) {
      for (uint32_t col = 0; col < w; ++col) {
        // The pattern depends on desktop coordinates, which may be negative. The unsigned column
        // and row are therefore made signed before they are added.
        fakes::FakeScreen::pattern(x + static_cast<int32_t>(col), y + static_cast<int32_t>(row),
                                   &img.pixels[(size_t{row} * w + col) * 4]);
      }
    }
    return img;
  }

  // Declared before app and so destroyed after it: the folder is still there while the app shuts
  // down.
  fakes::TempDir tmp;
  FakeApp app;
  std::string log;
};

class FinishSelection : public ::testing::Test, public Desk {};

TEST_F(FinishSelection, SavesCopiesRecordsAndAnnouncesTheRegionOnTheMonitorOfItsCentre) {
  // Centre x = 65: the second monitor; only its part of the region (x 64..79) is taken.
  const auto snap = finish(50, 10, 30, 20);
  ASSERT_TRUE(snap.ok()) << snap.error();

  // The folder and file name follow from the fake clock's time, with the milliseconds as the last
  // part.
  const fs::path expected_path = tmp.path() / "Pictures" / "Tavimor" / "2025-03" / "snap_2025-03-14_09-26-53-123.png";
  EXPECT_EQ(snap->path, expected_path.string());
  EXPECT_EQ(snap->width, 16u);
  EXPECT_EQ(snap->height, 20u);
  EXPECT_EQ(snap->created_at, rfc3339(app.clock.time));
  EXPECT_TRUE(snap->clipboard);
  EXPECT_FALSE(snap->remote_url.has_value());
  EXPECT_FALSE(snap->delete_token.has_value());

  const std::vector<uint8_t> file = testing::read_file(expected_path);
  const auto png = testing::decode_png(file);
  ASSERT_TRUE(png.has_value());
  // The region ends at x = 50 + 30 = 80 and the second monitor starts at 64, which leaves 16
  // columns. Height and y are untouched.
  const RgbaImage region = desktop(64, 10, 16, 20);
  EXPECT_EQ(png->image.width, 16u);
  EXPECT_EQ(png->image.height, 20u);
  EXPECT_EQ(png->image.pixels, region.pixels);

  // Hidden before the wait, the wait before the capture, the last clock
  // reading (created_at) after the clipboard, the notice last.
  EXPECT_EQ(app.calls, (Calls{"hide overlay", "sleep 200", "monitors", "capture", "now", "now", "clipboard set", "now",
                              "emit tavimor:new-snap"}));
  EXPECT_FALSE(app.window_visible("overlay"));
  // The log gives the region as it was asked for, before clipping to the monitor.
  EXPECT_EQ(log, "[tavimor] selection x=50 y=10 w=30 h=20\n[tavimor] saved " + expected_path.string() + "\n");

  ASSERT_EQ(app.clipboard.formats.size(), 2u);
  EXPECT_EQ(app.clipboard.formats[0].mime_type, "image/png");
  // The clipboard gets the very bytes of the saved file, not a second encoding.
  EXPECT_EQ(app.clipboard.formats[0].bytes, file);
  EXPECT_EQ(app.clipboard.formats[1].mime_type, "image/bmp");
  EXPECT_EQ(app.clipboard.formats[1].bytes, encode_bmp_v5(region));

  ASSERT_EQ(app.events.size(), 1u);
  // The answer, the event and the history row must agree field by field, so their serialized forms
  // are compared.
  EXPECT_EQ(app.events[0].payload, serialize_snap(*snap));
  const auto rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(serialize_snap(rows[0]), serialize_snap(*snap));
}

// Two by two is accepted, while the table below refuses a width of one. The centre is (-3 + 1, -2
// + 1) = (-2, -1), inside the first monitor, which spans x -64..-1 and y -10..37.
TEST_F(FinishSelection, TakesATwoByTwoRegionAndLogsNegativeCoordinates) {
  app.screen.monitor_list = {{-64, -10, 64, 48}, {0, 0, 64, 48}};
  const auto snap = finish(-3, -2, 2, 2);
  ASSERT_TRUE(snap.ok()) << snap.error();
  EXPECT_EQ(snap->width, 2u);
  EXPECT_EQ(snap->height, 2u);
  const auto png = testing::decode_png(testing::read_file(snap->path));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->image.pixels, desktop(-3, -2, 2, 2).pixels);
  EXPECT_EQ(log.substr(0, log.find('\n')), "[tavimor] selection x=-3 y=-2 w=2 h=2");
}

struct Refusal {
  std::string name;
  std::function<void(Desk&, FakeApp&)> setup;
  int32_t x, y;
  uint32_t w, h;
  // Just its presence counts. The loop puts a path under the case's temporary folder in its place.
  std::optional<std::string> save_dir;
  std::string error;  // the whole answer, or its start when it ends in "..."
  bool logged;        // the selection line was written
  // Tells how far the call got: 0 means it failed before reading the screen.
  int captures;
};

TEST(FinishSelectionFailures, AnswerTheTextAndLeaveNoFileClipboardOrHistory) {
  // Also the answer when too little is left after clipping. A region at x = 63 with width 10 has
  // its centre at 68, in the gap between the monitors, so the first is taken and one column, x =
  // 63, remains on it.
  const std::string outside = "selection outside monitor (spanning monitors is a v0 limit)";
  const auto none = [](Desk&, FakeApp&) {};
  const Refusal cases[] = {
      {"one pixel wide", none, 10, 10, 1, 40, std::nullopt, "selection too small \u2014 drag a bigger area", false, 0},
      {"no height", none, 10, 10, 40, 0, std::nullopt, "selection too small \u2014 drag a bigger area", false, 0},
      {"monitors can't be listed", [](Desk&, FakeApp& a) { a.screen.monitors_error = "randr gone"; }, 10,
       10, 20, 20, std::nullopt, "randr gone", true, 0},
      {"no monitor", [](Desk&, FakeApp& a) { a.screen.monitor_list.clear(); }, 10, 10, 20, 20,
       std::nullopt, "no monitors found", true, 0},
      {"capture fails", [](Desk&, FakeApp& a) { a.screen.capture_error = "shm refused"; }, 10, 10, 20, 20,
       std::nullopt, "shm refused", true, 1},
      {"beyond the desktop", none, 500, 10, 20, 20, std::nullopt, outside, true, 1},
      {"one column on the first monitor, centre in a gap",
       [](Desk&, FakeApp& a) { a.screen.monitor_list = {{0, 0, 64, 48}, {80, 0, 64, 48}}; }, 63, 10, 10,
       10, std::nullopt, outside, true, 1},
      {"custom folder can't be made",
       [](Desk& t, FakeApp&) { std::ofstream(t.tmp.path() / "a-file") << "x"; }, 10, 10, 20, 20,
       "", "save folder not writable: ...", true, 1},
      {"month folder can't be made",
       [](Desk& t, FakeApp&) {
         // Creates the base folder properly and puts a file where the month folder belongs, so
         // choosing the folder succeeds and the next step fails.
         fs::create_directories(t.tmp.path() / "Pictures" / "Tavimor");
         std::ofstream(t.tmp.path() / "Pictures" / "Tavimor" / "2025-03") << "x";
       },
       10, 10, 20, 20, std::nullopt, "...", true, 1},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Desk t;
    std::optional<std::string> dir = c.save_dir;
    // The setup of the custom folder case creates a-file as a regular file, so a folder below it
    // can't be made.
    if (dir) dir = (t.tmp.path() / "a-file" / "shots").string();
    c.setup(t, t.app);
    const auto snap = t.finish(c.x, c.y, c.w, c.h, dir);
    ASSERT_FALSE(snap.ok());
    // The system's wording follows the fixed start, so the start is compared and something must
    // come after it. For a bare "..." the start is empty and any non-empty error will do.
    if (c.error.ends_with("...")) {
      const std::string head = c.error.substr(0, c.error.size() - 3);
      EXPECT_EQ(snap.error().substr(0, head.size()), head) << snap.error();
      EXPECT_GT(snap.error().size(), head.size());
    } else {
      EXPECT_EQ(snap.error(), c.error);
    }
    EXPECT_FALSE(t.app.window_visible("overlay"));
    // Hiding comes before even the size check, so a refused selection doesn't leave the overlay
    // covering the screen.
    EXPECT_EQ(t.app.calls.at(0), "hide overlay");
    EXPECT_EQ(t.log.empty(), !c.logged) << t.log;
    EXPECT_EQ(t.app.screen.captures, c.captures);
    // The clipboard, event, file and history come after the last step that can refuse, so none of
    // them may show a trace.
    EXPECT_EQ(t.app.clipboard.sets, 0);
    EXPECT_TRUE(t.app.events.empty());
    EXPECT_TRUE(t.snaps_under(t.tmp.path() / "Pictures").empty());
    EXPECT_TRUE(t.history().empty());
  }
}

TEST_F(FinishSelection, AClipboardFailureIsLoggedAndTheSnapStillCompletes) {
  app.clipboard.error = "The native clipboard is not accessible due to being held by another party.";
  const auto snap = finish(10, 10, 20, 20);
  ASSERT_TRUE(snap.ok()) << snap.error();
  EXPECT_FALSE(snap->clipboard);
  // Searched for, not compared whole, because the log also holds the selection and saved lines.
  EXPECT_NE(log.find("[tavimor] clipboard copy failed: " + *app.clipboard.error + "\n"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(snap->path));
  ASSERT_EQ(app.events.size(), 1u);
  // The page is told about the snap with the clipboard flag false, just as the caller is.
  EXPECT_EQ(app.events[0].payload, serialize_snap(*snap));
  EXPECT_EQ(history().size(), 1u);
}

TEST_F(FinishSelection, WithoutMainOrHistoryTheSnapIsStillAnswered) {
  // The new-snap event has no window to go to once main is gone.
  app.windows.erase("main");
  app.folders.data_dir.reset();  // no data home: the history can't be opened
  const auto snap = finish(10, 10, 20, 20);
  ASSERT_TRUE(snap.ok()) << snap.error();
  EXPECT_TRUE(fs::exists(snap->path));
  EXPECT_TRUE(app.events.empty());
  // The last call is the clock reading for created_at, so no event was even tried.
  EXPECT_EQ(app.calls.back(), "now");
}

}  // namespace
}  // namespace tavimor
