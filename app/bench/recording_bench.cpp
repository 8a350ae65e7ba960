// The cadence of a GIF recording with the real clock: the span from the first
// to the last of the 30 attempts (goal: at most 3.6 s) and the time spent
// after the last attempt, for heavy frames (noise, 480 x 2160: every frame
// costs far more to encode than a pause lasts) and for desktop frames (a
// 1920 x 1080 region scaled to 480 x 270). "inline" encodes each frame whole
// right after its capture, as the recorder used to; "sliced" is the recorder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "capture/gif_encoder.h"
#include "capture/gif_recorder.h"
#include "capture/frame_resize.h"
#include "fixture_png.h"
#include "platform/clock_linux.h"

namespace tavimor {
namespace {

// Answers copies of one prepared picture and notes when each was taken.
class TimedScreen : public Screen {
 public:
  TimedScreen(RgbaImage picture, Clock& clock) : picture_(std::move(picture)), clock_(clock) {}
  Result<std::vector<Monitor>> monitors() override { return std::vector<Monitor>{{0, 0, picture_.width, picture_.height}}; }
  Result<RgbaImage> capture(const Monitor&) override {
    taken.push_back(clock_.steady_us());
    return picture_;
  }
  std::vector<int64_t> taken;

 private:
  RgbaImage picture_;
  Clock& clock_;
};

RgbaImage noise(uint32_t w, uint32_t h) {
  RgbaImage img{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  std::mt19937 rng(7);
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(rng());
  return img;
}

// The former recorder: each frame encoded whole inside the pause after its
// capture, so a frame that costs more than the pause pushes the next one out.
void record_inline(Screen& screen, Clock& clock, const Monitor& m, FrameSize size, GifWriter& writer) {
  for (int i = 0; i < 30; ++i) {
    auto capture = screen.capture(m);
    const int64_t start = clock.steady_us();
    if (capture) (void)writer.add(resize_triangle(view_of(*capture), size.width, size.height));
    clock.sleep_us(100'000 - (clock.steady_us() - start));
  }
}

void run(benchmark::State& state, const RgbaImage& picture, bool sliced) {
  if (picture.width == 0) return state.SkipWithError("fixture not readable");
  LinuxClock clock;
  const FrameSize size = gif_frame_size(picture.width, picture.height);
  double span = 0, after = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    TimedScreen screen(picture, clock);
    auto writer = GifWriter::open(size.width, size.height, 10);
    const Monitor m{0, 0, picture.width, picture.height};
    if (sliced) {
      (void)record_frames(screen, clock, m, PixelRect{0, 0, picture.width, picture.height}, size, &*writer);
    } else {
      record_inline(screen, clock, m, size, *writer);
    }
    const int64_t last = screen.taken.back();
    bytes = std::move(*writer).finish().size();
    span = static_cast<double>(last - screen.taken.front()) / 1e6;
    after = static_cast<double>(clock.steady_us() - last) / 1e6;
  }
  state.counters["span_s"] = span;
  state.counters["after_last_s"] = after;
  state.counters["gif_KiB"] = static_cast<double>(bytes) / 1024;
}

const RgbaImage& heavy() {
  static const RgbaImage img = noise(480, 2160);
  return img;
}

void BM_RecordHeavyFramesSliced(benchmark::State& s) { run(s, heavy(), true); }
void BM_RecordHeavyFramesInline(benchmark::State& s) { run(s, heavy(), false); }
void BM_RecordDesktopFramesSliced(benchmark::State& s) { run(s, bench::desktop_fixture(), true); }
void BM_RecordDesktopFramesInline(benchmark::State& s) { run(s, bench::desktop_fixture(), false); }
BENCHMARK(BM_RecordHeavyFramesSliced)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RecordHeavyFramesInline)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RecordDesktopFramesSliced)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RecordDesktopFramesInline)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tavimor
