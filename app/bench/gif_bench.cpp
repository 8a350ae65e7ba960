// Encoding a three-second recording: 30 frames of 480 x 270 cut from a
// 1920 x 1080 desktop, the region scrolling a few pixels per frame. The
// ffmpeg case encodes the same frames with palettegen/paletteuse (one
// thread) for comparison; it is skipped where ffmpeg is not installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/frame_resize.h"
#include "capture/gif_encoder.h"
#include "fixture_png.h"

namespace tavimor {
namespace {

// Frame i: the 1440 x 810 region at (8i, 4i), scaled to 480 x 270.
RgbaImage frame(const RgbaImage& src, int i) {
  RgbaView v = view_of(src);
  v.pixels += size_t(4 * i) * v.stride + size_t(8 * i) * 4;
  v.width = 1440;
  v.height = 810;
  return resize_triangle(v, 480, 270);
}

const std::vector<RgbaImage>& frames() {
  static const std::vector<RgbaImage> all = [] {
    std::vector<RgbaImage> out;
    for (int i = 0; i < 30; ++i) out.push_back(frame(bench::desktop_fixture(), i));
    return out;
  }();
  return all;
}

void BM_EncodeGif30Frames(benchmark::State& state) {
  if (bench::desktop_fixture().width != 1920) return state.SkipWithError("fixture desktop_1920x1080.png not readable");
  const auto& f = frames();
  size_t bytes = 0;
  for (auto _ : state) {
    auto gif = encode_gif(480, 270, f, 10);
    bytes = gif.ok() ? gif->size() : 0;
    benchmark::DoNotOptimize(gif);
  }
  state.counters["gif_KiB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_EncodeGif30Frames)->Unit(benchmark::kMillisecond)->MinTime(2);

// One recording step's own work: cutting a 1920 x 1080 region out of a
// capture and scaling it to 480 x 270.
void BM_CutAndScaleFullHdFrame(benchmark::State& state) {
  if (bench::desktop_fixture().width != 1920) return state.SkipWithError("fixture desktop_1920x1080.png not readable");
  for (auto _ : state) benchmark::DoNotOptimize(resize_triangle(view_of(bench::desktop_fixture()), 480, 270));
}
BENCHMARK(BM_CutAndScaleFullHdFrame)->Unit(benchmark::kMillisecond);

void BM_FfmpegPaletteGif30Frames(benchmark::State& state) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return state.SkipWithError("ffmpeg not installed");
  if (bench::desktop_fixture().width != 1920) return state.SkipWithError("fixture desktop_1920x1080.png not readable");
  const auto& f = frames();
  const std::string raw = "/tmp/tavimor-bench-frames.rgba";
  const std::string out = "/tmp/tavimor-bench-ffmpeg.gif";
  {
    FILE* file = std::fopen(raw.c_str(), "wb");
    for (const auto& img : f) std::fwrite(img.pixels.data(), 1, img.pixels.size(), file);
    std::fclose(file);
  }
  const std::string cmd = "ffmpeg -v error -y -threads 1 -filter_threads 1 -f rawvideo -pix_fmt rgba -s 480x270 -i " +
                          raw + " -filter_complex \"[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse\" " + out;
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
  }
  state.counters["gif_KiB"] = 0;
  if (FILE* gif = std::fopen(out.c_str(), "rb")) {
    std::fseek(gif, 0, SEEK_END);
    state.counters["gif_KiB"] = static_cast<double>(std::ftell(gif)) / 1024;
    std::fclose(gif);
  }
  std::remove(raw.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_FfmpegPaletteGif30Frames)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
}  // namespace tavimor
