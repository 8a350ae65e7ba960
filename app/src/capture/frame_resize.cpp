#include "capture/frame_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "capture/vector_clones.h"

namespace tavimor {
namespace {

constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// The taps of every output position: a window of `size` source indices from
// first[o], all inside the source, with fixed-point weights adding up to
// kWeightOne (0 for indices the filter does not reach). One window length for
// all positions keeps the inner loops simple enough to vectorise.
struct Taps {
  std::vector<uint32_t> first;
  std::vector<int32_t> weights;  // `size` per output position
  uint32_t size = 0;
};

Taps make_taps(uint32_t in_size, uint32_t out_size) {
  const double ratio = static_cast<double>(in_size) / out_size;
  const double scale = std::max(ratio, 1.0);  // the filter's half-width in source pixels
  Taps taps;
  taps.size = std::min<uint32_t>(static_cast<uint32_t>(std::ceil(scale)) * 2 + 1, in_size);
  taps.first.resize(out_size);
  taps.weights.assign(size_t{out_size} * taps.size, 0);
  std::vector<double> w(taps.size);
  for (uint32_t o = 0; o < out_size; ++o) {
    const double centre = (o + 0.5) * ratio;
    // The source pixels whose centres lie within `scale` of the centre.
    const auto lo = static_cast<int64_t>(std::max(0.0, std::floor(centre - scale + 0.5)));
    const auto hi = std::min<int64_t>(static_cast<int64_t>(std::floor(centre + scale + 0.5)), in_size);
    const auto first = static_cast<uint32_t>(std::min<int64_t>(lo, in_size - taps.size));
    double sum = 0;
    for (uint32_t k = 0; k < taps.size; ++k) {
      const int64_t i = first + int64_t{k};
      const double d = std::fabs((static_cast<double>(i) + 0.5 - centre) / scale);
      w[k] = (i >= lo && i < hi && d < 1.0) ? 1.0 - d : 0.0;
      sum += w[k];
    }
    if (sum <= 0) {  // cannot happen for a non-empty source; keep the nearest pixel
      w.assign(taps.size, 0.0);
      w[std::min<uint32_t>(static_cast<uint32_t>(centre) - first, taps.size - 1)] = sum = 1;
    }
    int32_t* out = &taps.weights[size_t{o} * taps.size];
    int32_t total = 0;
    size_t biggest = 0;
    for (uint32_t k = 0; k < taps.size; ++k) {
      out[k] = static_cast<int32_t>(std::lround(w[k] / sum * kWeightOne));
      total += out[k];
      if (out[k] > out[biggest]) biggest = k;
    }
    out[biggest] += kWeightOne - total;  // rounding left over goes to the heaviest tap
    taps.first[o] = first;
  }
  return taps;
}

uint8_t to_byte(int32_t acc) {
  const int32_t v = (acc + (kWeightOne >> 1)) >> kWeightBits;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// One output row from `count` source rows `stride` bytes apart.
TAVIMOR_VECTOR_CLONES
void blend_rows(const uint8_t* src, size_t stride, const int32_t* weights, uint32_t count, size_t bytes,
                int32_t* acc, uint8_t* out) {
  for (size_t i = 0; i < bytes; ++i) acc[i] = weights[0] * src[i];
  for (uint32_t k = 1; k < count; ++k) {
    const uint8_t* row = src + k * stride;
    const int32_t w = weights[k];
    for (size_t i = 0; i < bytes; ++i) acc[i] += w * row[i];
  }
  for (size_t i = 0; i < bytes; ++i) out[i] = to_byte(acc[i]);
}

// One row filtered along x.
TAVIMOR_VECTOR_CLONES
void blend_columns(const uint8_t* row, const Taps& taps, uint32_t out_width, uint8_t* out) {
  const uint32_t n = taps.size;
  for (uint32_t ox = 0; ox < out_width; ++ox) {
    const int32_t* w = &taps.weights[size_t{ox} * n];
    const uint8_t* src = row + size_t{taps.first[ox]} * 4;
    int32_t r = 0, g = 0, b = 0, a = 0;
    for (uint32_t k = 0; k < n; ++k) {
      r += w[k] * src[k * 4];
      g += w[k] * src[k * 4 + 1];
      b += w[k] * src[k * 4 + 2];
      a += w[k] * src[k * 4 + 3];
    }
    out[ox * 4] = to_byte(r);
    out[ox * 4 + 1] = to_byte(g);
    out[ox * 4 + 2] = to_byte(b);
    out[ox * 4 + 3] = to_byte(a);
  }
}

}  // namespace

RgbaView view_of(const RgbaImage& image) {
  return {image.pixels.data(), image.width, image.height, size_t{image.width} * 4};
}

RgbaImage resize_triangle(const RgbaView& source, uint32_t out_width, uint32_t out_height) {
  RgbaImage out{out_width, out_height, PixelBytes(size_t{out_width} * out_height * 4, 0)};
  if (source.width == 0 || source.height == 0 || out_width == 0 || out_height == 0) return out;

  const size_t in_row = size_t{source.width} * 4;
  const size_t out_row = size_t{out_width} * 4;
  if (source.width == out_width && source.height == out_height) {
    for (uint32_t y = 0; y < out_height; ++y) {
      std::memcpy(&out.pixels[y * out_row], source.pixels + y * source.stride, in_row);
    }
    return out;
  }

  // Rows first: each output row is a weighted sum of whole source rows; then
  // that narrow row is filtered along x.
  const Taps ytaps = make_taps(source.height, out_height);
  const Taps xtaps = make_taps(source.width, out_width);
  std::vector<int32_t> acc(in_row);
  std::vector<uint8_t> row(in_row);
  for (uint32_t oy = 0; oy < out_height; ++oy) {
    blend_rows(source.pixels + ytaps.first[oy] * source.stride, source.stride, &ytaps.weights[size_t{oy} * ytaps.size],
               ytaps.size, in_row, acc.data(), row.data());
    blend_columns(row.data(), xtaps, out_width, &out.pixels[oy * out_row]);
  }
  return out;
}

}  // namespace tavimor
