/*
 * Tests the GIF recorder from region to saved snap, with screen, clock, clipboard and windows
 * replaced by fakes. The size and crop calculations are checked on their own with tables of cases;
 * the other tests run finish_gif and look at its result, the log, the fakes' records and the
 * history. Saved files are read back through giflib and compared with the pattern that the fake
 * screen shows, or with a direct encoding of the same frames. In a recording, capture 0 is a probe
 * and captures 1 to 30 are the attempts at frames, which the call numbers and counts below rely
 * on.
 */
#include "capture/gif_recorder.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <random>

#include "capture/gif_encoder.h"
#include "capture/png_codec.h"
#include "commands/events.h"
#include "commands/history_db.h"
#include "fakes/fake_app.h"
#include "gif_reader.h"

namespace tavimor {
namespace {

using fakes::FakeApp;
using fakes::FakeScreen;
using fakes::TempDir;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

const std::string kTooSmall = "selection too small \u2014 drag a bigger area";
// Comes from the fake clock's time, as does the month folder in month(), so the two must change
// together.
const char* kFileName = "snap_2025-03-14_09-26-53-123.gif";

struct Recorder : ::testing::Test {
  // Declared before app, so it is built first and destroyed last: the folders given to app outlive
  // it.
  TempDir tmp;
  FakeApp app;
  Recorder() {
    app.folders.pictures_dir = tmp.path() / "Pictures";
    app.folders.data_dir = tmp.path() / "data";
  }
  std::filesystem::path month() const { return tmp.path() / "Pictures" / "Tavimor" / "2025-03"; }
  // A file that cannot be opened gives an empty vector, so a missing recording shows up as a
  // failed decode or comparison.
  std::vector<uint8_t> read(const std::filesystem::path& p) const {
    std::vector<uint8_t> out;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
      uint8_t buf[65536];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
      std::fclose(f);
    }
    return out;
  }
  // The pattern that the fake screen shows at the desktop rectangle (x, y, w, h).
  static RgbaImage desktop(int32_t x, int32_t y, uint32_t w, uint32_t h) {
    RgbaImage img{w, h, PixelBytes(size_t{w} * h * 4)};
    for (uint32_t r = 0; r < h; ++r) {
      for (uint32_t c = 0; c < w; ++c) {
        // The pattern is asked for in desktop coordinates, not monitor ones, so a crop from a
        // second monitor can be told from the same spot on the first.
        FakeScreen::pattern(x + static_cast<int32_t>(c), y + static_cast<int32_t>(r), &img.pixels[(size_t{r} * w + c) * 4]);
      }
    }
    return img;
  }
  // Exact equality, alpha included, needs regions with few enough colours for a palette: callers
  // use 10 x 12 = 120 and 16 x 10 = 160 pixels. An ASSERT here leaves only this helper, not the
  // calling test.
  static void expect_frames_show(const testing::DecodedGif& gif, const RgbaImage& want) {
    for (const auto& f : gif.frames) {
      ASSERT_EQ(f.indices.size(), size_t{want.width} * want.height);
      for (size_t p = 0; p < f.indices.size(); ++p) {
        const auto got = f.pixel(p);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), &want.pixels[p * 4])) << "pixel " << p;
      }
    }
  }
};

TEST(GifFrameSize, ScalesToAtMost480WideInSinglePrecision) {
  struct Case {
    uint32_t cw, ch, w, h;
  };
  // Sizes are cut, not rounded: 333 * 480 / 1000 = 159.84 gives 159. For 533 the single-precision
  // factor lands just under 480 / 533, so the width becomes 479. A height of 50 * 480 / 3000 = 8
  // is raised to 10, and a tall narrow region keeps its size because only the width is limited.
  for (const Case c : {Case{1920, 1080, 480, 270}, Case{1280, 720, 480, 270}, Case{1000, 333, 480, 159},
                       Case{481, 300, 480, 299}, Case{479, 300, 479, 300}, Case{533, 100, 479, 90},
                       Case{3000, 50, 480, 10}, Case{10, 1000, 10, 1000}, Case{10, 10, 10, 10}}) {
    EXPECT_EQ(gif_frame_size(c.cw, c.ch), (FrameSize{c.w, c.h})) << c.cw << "x" << c.ch;
  }
}

TEST(GifCropRect, KeepsThePartOnTheMonitorAndNeverGoesBelowTen) {
  struct Case {
    const char* name;
    int32_t x, y;
    uint32_t w, h;
    int32_t mx, my;
    uint32_t W, H;
    PixelRect want;
  };
  // Results are relative to the monitor. In the third case 1820 - 1920 = -100 is cut to 0, leaving
  // 300 - 100 = 200 columns, and likewise 150 rows. The sliver has 5 columns left but gets 10, so
  // a crop may reach past the monitor's edge. In the last case x is INT32_MAX - INT32_MIN =
  // UINT32_MAX, which needs arithmetic wider than 32 bits.
  const Case cases[] = {
      {"inside", 100, 50, 300, 200, 0, 0, 1920, 1080, {100, 50, 300, 200}},
      {"past the right and bottom edges", 1800, 1000, 300, 200, 0, 0, 1920, 1080, {1800, 1000, 120, 80}},
      {"starting left of and above a second monitor", 1820, -50, 300, 200, 1920, 0, 1920, 1080, {0, 0, 200, 150}},
      {"a sliver is raised to ten", 1915, 0, 20, 20, 0, 0, 1920, 1080, {1915, 0, 10, 20}},
      {"wholly beyond the monitor", 5000, 3000, 40, 40, 0, 0, 1920, 1080, {5000, 3000, 10, 10}},
      {"extreme values do not overflow", INT32_MAX, INT32_MIN, UINT32_MAX, UINT32_MAX, INT32_MIN, 0, 1920, 1080,
       {UINT32_MAX, 0, 10, 1080}},
  };
  for (const Case& c : cases) {
    const PixelRect r = gif_crop_rect(c.x, c.y, c.w, c.h, c.mx, c.my, c.W, c.H);
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::tie(c.want.x, c.want.y, c.want.width, c.want.height))
        << c.name;
  }
}

TEST_F(Recorder, RecordsThirtyFramesThenSavesCopiesRecordsAndAnnounces) {
  app.trace_services();  // window calls, pauses, captures and the clipboard in one list
  CaptureStderr();
  auto snap = finish_gif(app, 4, 6, 10, 12, std::nullopt);
  // Capturing is ended before the first ASSERT: a failing ASSERT returns at once, and googletest
  // allows just one stderr capture at a time.
  const std::string log = GetCapturedStderr();
  ASSERT_TRUE(snap.ok()) << snap.error();

  std::vector<std::string> want = {"hide overlay", "sleep 200", "monitors", "capture"};
  // Every attempt is followed by its pause, the last one too. With the probe and the opening 200
  // ms that makes 31 captures and 31 sleeps, the totals that later tests expect of a full run.
  for (int i = 0; i < 30; ++i) want.insert(want.end(), {"capture", "sleep 100"});
  // The file name's time after encoding, then the clipboard, then the snap's time.
  want.insert(want.end(), {"now", "clipboard set", "now", "emit tavimor:new-snap"});
  EXPECT_EQ(app.calls, want);

  const auto file = month() / kFileName;
  EXPECT_EQ(snap->path, file.string());
  EXPECT_EQ(snap->width, 10u);
  EXPECT_EQ(snap->height, 12u);
  EXPECT_EQ(snap->created_at, rfc3339(app.clock.time));
  EXPECT_FALSE(snap->remote_url);
  EXPECT_FALSE(snap->delete_token);
  EXPECT_TRUE(snap->clipboard);

  const auto bytes = read(file);
  // Whole kilobytes, rounded down: 2047 bytes are logged as 1KB.
  EXPECT_EQ(log, "[tavimor] gif x=4 y=6 w=10 h=12\n[tavimor] gif 30 frames, " + std::to_string(bytes.size() / 1024) +
                     "KB\n");
  std::string error;
  const auto gif = testing::decode_gif(bytes, &error);
  ASSERT_TRUE(gif) << error;
  EXPECT_EQ(gif->width, 10);
  EXPECT_EQ(gif->height, 12);
  // A count of 0 means looping forever; a file without the loop extension would leave the optional
  // empty and fail here.
  EXPECT_EQ(gif->loop_count, 0);
  ASSERT_EQ(gif->frames.size(), 30u);
  // The reader leaves -1 in both fields when a frame has no graphics control block, so this also
  // checks that each frame has one. Disposal 1 leaves the frame in place.
  for (const auto& f : gif->frames) EXPECT_EQ(std::tie(f.delay, f.disposal), std::make_tuple(0, 1));
  const RgbaImage region = desktop(4, 6, 10, 12);  // 120 pixels: an exact palette
  expect_frames_show(*gif, region);

  // The clipboard holds the first frame, as PNG first.
  ASSERT_FALSE(app.clipboard.formats.empty());
  EXPECT_EQ(app.clipboard.formats[0].mime_type, "image/png");
  auto png = encode_png(region);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(app.clipboard.formats[0].bytes, *png);

  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].payload, serialize_snap(*snap));
  auto history = get_history(app.svc, std::nullopt);
  ASSERT_TRUE(history.ok()) << history.error();
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ((*history)[0].path, snap->path);
  EXPECT_EQ((*history)[0].width, 10u);
  EXPECT_EQ((*history)[0].height, 12u);
}

TEST_F(Recorder, RefusesRegionsUnderTenPixelsAfterHidingTheSelector) {
  for (const auto& [w, h] : {std::pair{9u, 100u}, std::pair{100u, 9u}, std::pair{0u, 0u}}) {
    // A new app per size keeps the call list and the counters from adding up across cases.
    FakeApp fresh;
    CaptureStderr();
    auto snap = finish_gif(fresh, 0, 0, w, h, std::nullopt);
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_FALSE(snap.ok());
    EXPECT_EQ(snap.error(), kTooSmall);
    // The selector is hidden before the size is checked, so even a refused region must not leave
    // it on the screen.
    EXPECT_EQ(fresh.calls, std::vector<std::string>{"hide overlay"});
    EXPECT_TRUE(fresh.clock.sleeps.empty());
    EXPECT_EQ(fresh.screen.captures, 0);
  }
}

TEST_F(Recorder, FailedAttemptsAreLoggedAndSkipped) {
  // Capture 0 is the probe, so captures 1 and 5 are attempts 0 and 4.
  app.screen.on_capture = [](const Monitor& m, int call) -> Result<RgbaImage> {
    if (call == 1 || call == 5) return err("screen busy");
    return desktop(m.x, m.y, m.width, m.height);
  };
  CaptureStderr();
  auto snap = finish_gif(app, 0, 0, 10, 10, std::nullopt);
  const std::string log = GetCapturedStderr();
  ASSERT_TRUE(snap.ok()) << snap.error();
  EXPECT_NE(log.find("[tavimor] gif frame 0 dropped: screen busy\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[tavimor] gif frame 4 dropped: screen busy\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[tavimor] gif 28 frames, "), std::string::npos) << log;
  // A failed attempt still takes its pause and is not repeated: 30 attempts less 2 give 28 frames,
  // yet the sleeps stay at 31.
  EXPECT_EQ(app.clock.sleeps.size(), 31u);
  const auto gif = testing::decode_gif(read(month() / kFileName));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->frames.size(), 28u);
}

// Attempts lie 100 ms plus their own work apart whatever the encoding costs:
// the encoding goes into the pauses in slices, as far as it fits, and the rest
// after the last attempt. Every reading of the fake clock stands for a slice
// of work of `work_us`; with work this dear no slice fits a pause. The file is
// the same in every case: the frames encoded in the order they were taken.
TEST_F(Recorder, KeepsItsCadenceWhateverTheEncodingCostsAndWritesTheSameFile) {
  constexpr uint32_t kW = 40, kH = 30;
  // Seeding with the call number makes each capture different but repeatable, so the expected
  // frames can be built beforehand and a lost or swapped frame changes the file.
  const auto noise = [](int call) {
    RgbaImage img{64, 48, PixelBytes(64 * 48 * 4)};
    std::mt19937 rng(static_cast<unsigned>(call));
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(rng());
    return img;
  };
  std::vector<RgbaImage> crops;
  for (int call = 1; call <= 30; ++call) {  // call 0 is the probe
    const RgbaImage full = noise(call);
    RgbaImage crop{kW, kH, {}};
    for (uint32_t y = 0; y < kH; ++y) {
      // Cuts by hand what finish_gif is asked for below, the region at (3, 5). Row 0 starts at
      // pixel 5 * 64 + 3 = 323 of the capture.
      const auto* row = &full.pixels[(size_t{y + 5} * 64 + 3) * 4];
      crop.pixels.insert(crop.pixels.end(), row, row + kW * 4);
    }
    crops.push_back(std::move(crop));
  }
  const auto want = encode_gif(kW, kH, crops, 10);
  ASSERT_TRUE(want.ok());

  // Free work, work that fits into a pause several times, and work longer than a whole pause.
  for (const int64_t work_us : {int64_t{0}, int64_t{7000}, int64_t{120000}}) {
    SCOPED_TRACE(work_us);
    TempDir dir;
    FakeApp a;
    a.folders.pictures_dir = dir.path();
    a.clock.work_us = work_us;
    std::vector<int64_t> taken;
    a.screen.on_capture = [&](const Monitor&, int call) -> Result<RgbaImage> {
      // Notes the start of each attempt; the probe is left out since no 100 ms pause precedes it.
      if (call > 0) taken.push_back(a.clock.steady);
      return noise(call);
    };
    CaptureStderr();
    auto snap = finish_gif(a, 3, 5, kW, kH, std::nullopt);
    GetCapturedStderr();
    ASSERT_TRUE(snap.ok()) << snap.error();
    ASSERT_EQ(taken.size(), 30u);
    for (size_t i = 1; i < taken.size(); ++i) {
      // The pause, and at most the slice that was running when it ran out
      // plus two readings of the clock; never the whole encoding of a frame.
      EXPECT_GE(taken[i] - taken[i - 1], 100'000) << "attempt " << i;
      // With work_us 0 both bounds meet at exactly 100 ms; with 7000 the limit is 121 ms.
      EXPECT_LE(taken[i] - taken[i - 1], 100'000 + 3 * work_us) << "attempt " << i;
    }
    EXPECT_TRUE(read(std::filesystem::path(snap->path)) == *want);
  }
}

TEST_F(Recorder, FailuresBeforeAndDuringRecordingAnswerTheirText) {
  struct Case {
    const char* name;
    std::function<void(FakeApp&)> setup;
    std::string error;
    int captures;
    size_t sleeps;
  };
  // The first three end after the opening pause, so they count one sleep, and only the failed
  // probe counts a capture. Failed attempts do not stop the recording, so the last case runs
  // through all 30 before it gives up, with a text of its own instead of the attempts' "gone".
  const Case cases[] = {
      {"listing fails", [](FakeApp& a) { a.screen.monitors_error = "no display"; }, "no display", 0, 1},
      {"no monitor", [](FakeApp& a) { a.screen.monitor_list.clear(); }, "no monitors found", 0, 1},
      {"probe fails", [](FakeApp& a) { a.screen.capture_error = "capture refused"; }, "capture refused", 1, 1},
      {"every attempt fails",
       [](FakeApp& a) {
         a.screen.on_capture = [](const Monitor& m, int call) -> Result<RgbaImage> {
           if (call > 0) return err("gone");
           return desktop(m.x, m.y, m.width, m.height);
         };
       },
       "screen recording failed", 31, 31},
  };
  for (const Case& c : cases) {
    TempDir dir;
    FakeApp a;
    a.folders.pictures_dir = dir.path();
    c.setup(a);
    CaptureStderr();
    auto snap = finish_gif(a, 0, 0, 20, 20, std::nullopt);
    const std::string log = GetCapturedStderr();
    ASSERT_FALSE(snap.ok()) << c.name;
    EXPECT_EQ(snap.error(), c.error) << c.name;
    // rfind from position 0 tests for a prefix, since lines about dropped frames may follow.
    EXPECT_EQ(log.rfind("[tavimor] gif x=0 y=0 w=20 h=20\n", 0), 0u) << c.name;
    EXPECT_EQ(a.screen.captures, c.captures) << c.name;
    EXPECT_EQ(a.clock.sleeps.size(), c.sleeps) << c.name;
    // Tracing is off here, so the list shows the window call but not the sleeps and captures,
    // which are counted above.
    EXPECT_EQ(a.calls, std::vector<std::string>{"hide overlay"}) << c.name;
    EXPECT_EQ(a.clipboard.sets, 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Tavimor")) << c.name;
  }
}

TEST_F(Recorder, CutsTheRegionFromTheMonitorThatHoldsItsCentre) {
  app.screen.monitor_list = {{0, 0, 64, 48}, {64, 0, 64, 48}};
  // Centre x 70 lies on the second monitor; its part there starts at x 64.
  auto snap = finish_gif(app, 60, 3, 20, 10, std::nullopt);
  ASSERT_TRUE(snap.ok()) << snap.error();
  // The region spans x 60 to 80, of which 80 - 64 = 16 columns lie on the second monitor.
  EXPECT_EQ(std::tie(snap->width, snap->height), std::make_tuple(16u, 10u));
  const auto gif = testing::decode_gif(read(month() / kFileName));
  ASSERT_TRUE(gif);
  expect_frames_show(*gif, desktop(64, 3, 16, 10));
}

TEST_F(Recorder, ARegionOffEveryMonitorIsRecordedAsClearFrames) {
  auto snap = finish_gif(app, 1000, 1000, 30, 20, std::nullopt);
  ASSERT_TRUE(snap.ok()) << snap.error();
  // No part of the region is on a monitor, so each side falls back to the minimum of ten, not the
  // 30 x 20 asked for.
  EXPECT_EQ(std::tie(snap->width, snap->height), std::make_tuple(10u, 10u));
  const auto gif = testing::decode_gif(read(month() / kFileName));
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->frames.size(), 30u);
  for (const auto& f : gif->frames) {
    // The capture has no pixels at the crop, so each one must come out with alpha 0 instead of a
    // made-up colour.
    for (size_t p = 0; p < f.indices.size(); ++p) ASSERT_EQ(f.pixel(p)[3], 0) << p;
  }
}

TEST_F(Recorder, ACaptureSmallerThanTheProbeIsCutAtItsEdge) {
  // The screen shrinks after the probe: the crop lies beyond later captures,
  // and those frames come out clear.
  app.screen.on_capture = [](const Monitor& m, int call) -> Result<RgbaImage> {
    if (call == 0) return desktop(m.x, m.y, m.width, m.height);
    return desktop(m.x, m.y, 20, 20);
  };
  // The crop starts at 30 on both axes while the later captures end at 20, so none of its pixels
  // exist in them.
  auto snap = finish_gif(app, 30, 30, 12, 12, std::nullopt);
  ASSERT_TRUE(snap.ok()) << snap.error();
  const auto gif = testing::decode_gif(read(month() / kFileName));
  ASSERT_TRUE(gif);
  for (const auto& f : gif->frames) {
    for (size_t p = 0; p < f.indices.size(); ++p) ASSERT_EQ(f.pixel(p)[3], 0) << p;
  }
}

TEST_F(Recorder, SaveProblemsComeAfterTheRecordingAndLeaveNoTrace) {
  // A custom folder that a file blocks.
  std::ofstream(tmp.path() / "blocker") << "x";
  CaptureStderr();
  // A folder cannot be created beneath a regular file, whatever rights the test runs with.
  auto snap = finish_gif(app, 0, 0, 10, 10, (tmp.path() / "blocker" / "gifs").string());
  std::string log = GetCapturedStderr();
  ASSERT_FALSE(snap.ok());
  EXPECT_EQ(snap.error().rfind("save folder not writable: ", 0), 0u) << snap.error();
  EXPECT_NE(log.find("[tavimor] gif 30 frames, "), std::string::npos);
  // All 31 sleeps show that the folder problem is reported after the full recording, not before
  // it.
  EXPECT_EQ(app.clock.sleeps.size(), 31u);

  // A month folder where no file can be created.
  const auto base = tmp.path() / "custom";
  std::filesystem::create_directories(base);
  // procfs lets nobody create files in this directory, not even root, so the test does not depend
  // on the user's rights. The month folder exists through the link, which moves the failure on to
  // writing the file.
  std::filesystem::create_directory_symlink("/proc/self/fdinfo", base / "2025-03");
  CaptureStderr();
  snap = finish_gif(app, 0, 0, 10, 10, base.string());
  log = GetCapturedStderr();
  ASSERT_FALSE(snap.ok());
  const std::string prefix = "save failed (" + (base / "2025-03" / kFileName).string() + "): ";
  EXPECT_EQ(snap.error().rfind(prefix, 0), 0u) << snap.error();
  // The system's reason must follow the prefix, so the text has to be longer than it.
  EXPECT_GT(snap.error().size(), prefix.size());
  EXPECT_NE(log.find("[tavimor] gif 30 frames, "), std::string::npos);
  // The app is shared by both runs, so these checks cover the two failures together.
  EXPECT_EQ(app.clipboard.sets, 0);
  EXPECT_TRUE(app.events.empty());
  auto history = get_history(app.svc, std::nullopt);
  ASSERT_TRUE(history.ok());
  EXPECT_TRUE(history->empty());
}

TEST_F(Recorder, AClipboardFailureOrAClosedMainWindowStillGivesTheSnap) {
  app.clipboard.error = "clipboard held by another program";
  // With the main window gone no event is recorded, but the file and the history entry must still
  // be made.
  app.windows.erase("main");
  CaptureStderr();
  auto snap = finish_gif(app, 0, 0, 10, 10, std::nullopt);
  const std::string log = GetCapturedStderr();
  ASSERT_TRUE(snap.ok()) << snap.error();
  EXPECT_FALSE(snap->clipboard);
  EXPECT_NE(log.find("[tavimor] clipboard copy failed: clipboard held by another program\n"), std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::exists(month() / kFileName));
  EXPECT_TRUE(app.events.empty());
  auto history = get_history(app.svc, std::nullopt);
  ASSERT_TRUE(history.ok());
  EXPECT_EQ(history->size(), 1u);
}

TEST_F(Recorder, HoldsScaledFramesNotFullCaptures) {
  // mallinfo2 describes glibc's own heap; where another allocator takes its place the figures stay
  // 0 and the test would measure nothing.
  if (mallinfo2().uordblks == 0) GTEST_SKIP() << "no heap figures under this allocator";
  // A 4K monitor whose captures are 33 MB each; frames are 480 x 270 (0.5 MB).
  app.screen.monitor_list = {{0, 0, 3840, 2160}};
  size_t base = 0, peak = 0;
  const auto in_use = [] {
    const auto m = mallinfo2();
    // glibc maps large blocks separately and counts them in hblkhd alone, so captures of this size
    // would be missed without it.
    return m.uordblks + m.hblkhd;
  };
  app.screen.on_capture = [&](const Monitor& m, int call) -> Result<RgbaImage> {
    // The baseline is taken at the probe, before its image is allocated, so buffers from earlier
    // set-up do not count. The peak includes this reading and so never falls below the baseline.
    if (call == 0) base = in_use();
    peak = std::max(peak, in_use());
    return RgbaImage{m.width, m.height, PixelBytes(size_t{m.width} * m.height * 4, 0x80)};
  };
  auto snap = finish_gif(app, 0, 0, 3840, 2160, std::nullopt);
  ASSERT_TRUE(snap.ok()) << snap.error();
  EXPECT_EQ(std::tie(snap->width, snap->height), std::make_tuple(480u, 270u));
  // Before each capture: at most the scaled frames so far and one stray capture.
  const size_t capture = size_t{3840} * 2160 * 4;
  // About 33.2 MB for one capture, 15.6 MB for 30 scaled frames and 4 MB of slack make 53 MB. Two
  // full captures held at once would already take 66 MB, and keeping all 30 nearly 1 GB.
  EXPECT_LT(peak - base, capture + 30 * size_t{480} * 270 * 4 + (4u << 20));
}

}  // namespace
}  // namespace tavimor
