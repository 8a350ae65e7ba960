#include "capture/frame_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tavimor {
namespace {

constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// The taps of one output position: source indices [first, first + count) and
// their fixed-point weights, which add up to kWeightOne.
struct Taps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
  std::vector<int32_t> weights;  // `stride` per output position
  uint32_t stride = 0;
};

Taps make_taps(uint32_t in_size, uint32_t out_size) {
  const double ratio = static_cast<double>(in_size) / out_size;
  const double scale = std::max(ratio, 1.0);  // the filter's half-width in source pixels
  Taps taps;
  taps.stride = static_cast<uint32_t>(std::ceil(scale)) * 2 + 1;
  taps.first.resize(out_size);
  taps.count.resize(out_size);
  taps.weights.assign(size_t{out_size} * taps.stride, 0);
  std::vector<double> w(taps.stride);
  for (uint32_t o = 0; o < out_size; ++o) {
    const double centre = (o + 0.5) * ratio;
    const auto lo = static_cast<int64_t>(std::max(0.0, std::floor(centre - scale + 0.5)));
    const auto hi = static_cast<int64_t>(std::min<double>(in_size, std::floor(centre + scale + 0.5)));
    uint32_t n = 0;
    double sum = 0;
    for (int64_t i = lo; i < hi && n < taps.stride; ++i) {
      const double d = std::fabs((static_cast<double>(i) + 0.5 - centre) / scale);
      w[n] = d < 1.0 ? 1.0 - d : 0.0;
      sum += w[n];
      ++n;
    }
    if (sum <= 0) {  // cannot happen for a non-empty source; keep the nearest pixel
      n = 1;
      w[0] = sum = 1;
    }
    int32_t* out = &taps.weights[size_t{o} * taps.stride];
    int32_t total = 0;
    size_t biggest = 0;
    for (uint32_t k = 0; k < n; ++k) {
      out[k] = static_cast<int32_t>(std::lround(w[k] / sum * kWeightOne));
      total += out[k];
      if (out[k] > out[biggest]) biggest = k;
    }
    out[biggest] += kWeightOne - total;  // rounding left over goes to the heaviest tap
    taps.first[o] = static_cast<uint32_t>(lo);
    taps.count[o] = n;
  }
  return taps;
}

uint8_t to_byte(int32_t acc) {
  const int32_t v = (acc + (kWeightOne >> 1)) >> kWeightBits;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

RgbaView view_of(const RgbaImage& image) {
  return {image.pixels.data(), image.width, image.height, size_t{image.width} * 4};
}

RgbaImage resize_triangle(const RgbaView& source, uint32_t out_width, uint32_t out_height) {
  RgbaImage out{out_width, out_height, std::vector<uint8_t>(size_t{out_width} * out_height * 4, 0)};
  if (source.width == 0 || source.height == 0 || out_width == 0 || out_height == 0) return out;

  const size_t in_row = size_t{source.width} * 4;
  const size_t out_row = size_t{out_width} * 4;
  if (source.width == out_width && source.height == out_height) {
    for (uint32_t y = 0; y < out_height; ++y) {
      std::memcpy(&out.pixels[y * out_row], source.pixels + y * source.stride, in_row);
    }
    return out;
  }

  // Rows first: each output row is a weighted sum of whole source rows, a loop
  // the compiler vectorises; then the narrow row is filtered along x.
  const Taps ytaps = make_taps(source.height, out_height);
  const Taps xtaps = make_taps(source.width, out_width);
  std::vector<int32_t> acc(in_row);
  std::vector<uint8_t> row(in_row);
  for (uint32_t oy = 0; oy < out_height; ++oy) {
    const int32_t* wy = &ytaps.weights[size_t{oy} * ytaps.stride];
    {
      const uint8_t* src = source.pixels + ytaps.first[oy] * source.stride;
      for (size_t i = 0; i < in_row; ++i) acc[i] = wy[0] * src[i];
    }
    for (uint32_t k = 1; k < ytaps.count[oy]; ++k) {
      const uint8_t* src = source.pixels + (ytaps.first[oy] + k) * source.stride;
      const int32_t weight = wy[k];
      for (size_t i = 0; i < in_row; ++i) acc[i] += weight * src[i];
    }
    for (size_t i = 0; i < in_row; ++i) row[i] = to_byte(acc[i]);

    uint8_t* dst = &out.pixels[oy * out_row];
    for (uint32_t ox = 0; ox < out_width; ++ox) {
      const int32_t* wx = &xtaps.weights[size_t{ox} * xtaps.stride];
      const uint8_t* src = &row[size_t{xtaps.first[ox]} * 4];
      int32_t r = 0, g = 0, b = 0, a = 0;
      for (uint32_t k = 0; k < xtaps.count[ox]; ++k) {
        r += wx[k] * src[k * 4];
        g += wx[k] * src[k * 4 + 1];
        b += wx[k] * src[k * 4 + 2];
        a += wx[k] * src[k * 4 + 3];
      }
      dst[ox * 4] = to_byte(r);
      dst[ox * 4 + 1] = to_byte(g);
      dst[ox * 4 + 2] = to_byte(b);
      dst[ox * 4 + 3] = to_byte(a);
    }
  }
  return out;
}

}  // namespace tavimor
