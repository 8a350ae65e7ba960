#include "capture/neuquant.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "capture/vector_clones.h"

namespace tavimor {
namespace {

constexpr int kNet = NeuQuant::kColours;
// Four primes near 500 for stepping through the image; the first that does
// not divide the pixel count is used, so the walk visits pixels evenly.
constexpr int kPrimes[4] = {499, 491, 487, 503};
constexpr int kMinPixels = 503;
constexpr int kCycles = 100;  // learning cycles: alpha and radius shrink once per cycle

constexpr int kNetBiasShift = 4;  // fraction bits of the channel values
constexpr int kIntBiasShift = 16;  // fraction bits of freq and bias
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;  // 1/1024
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);

constexpr int kInitRad = kNet >> 3;  // the neighbourhood starts at 32 neurons
constexpr int kRadiusBiasShift = 6;
constexpr int kInitRadius = kInitRad << kRadiusBiasShift;
constexpr int kRadiusDec = 30;  // the radius shrinks by 1/30 each cycle

constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);

void fill_radpower(int* radpower, int rad, int alpha) {
  const int rad2 = rad * rad;
  for (int i = 0; i < rad; ++i) radpower[i] = alpha * (((rad2 - i * i) * kRadBias) / rad2);
}

}  // namespace

NeuQuant::NeuQuant(std::span<const uint8_t> rgba, int sample_factor)
    : NeuQuant(Stepwise{}, rgba, sample_factor) {
  while (learn_some(SIZE_MAX)) {
  }
}

NeuQuant::NeuQuant(Stepwise, std::span<const uint8_t> rgba, int sample_factor) {
  for (int i = 0; i < kNet; ++i) {
    const int32_t v = (i << (kNetBiasShift + 8)) / kNet;  // a grey ramp
    for (auto& channel : net_) channel[static_cast<size_t>(i)] = v;
    freq_[static_cast<size_t>(i)] = kIntBias / kNet;
    bias_[static_cast<size_t>(i)] = 0;
  }
  start_learning(rgba, sample_factor);
}

namespace {

// Finds the neuron closest to c, and the one closest once each neuron's bias
// is counted; the bias favours neurons that have won rarely, so every neuron
// gets its share of the colours. Returns the latter.
TAVIMOR_VECTOR_CLONES
int contest_loop(const int32_t* n0, const int32_t* n1, const int32_t* n2, const int32_t* n3, int32_t* freq,
                 int32_t* bias, const int32_t c[4]) {
  const int32_t c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
  // Each distance is packed with its neuron's number in the low 8 bits, so the
  // smallest packed value names the first neuron with the smallest distance,
  // and the whole loop is a vectorisable minimum.
  constexpr int32_t kLimit = 1 << 22;
  int32_t best = INT32_MAX, best_biased = INT32_MAX;
  for (int32_t i = 0; i < kNet; ++i) {
    const int32_t d = std::abs(n0[i] - c0) + std::abs(n1[i] - c1) + std::abs(n2[i] - c2) + std::abs(n3[i] - c3);
    const int32_t b = std::clamp(d - (bias[i] >> (kIntBiasShift - kNetBiasShift)), -kLimit, kLimit);
    best = std::min(best, d * 256 + i);
    best_biased = std::min(best_biased, b * 256 + i);
    const int32_t betafreq = freq[i] >> kBetaShift;
    freq[i] -= betafreq;
    bias[i] += betafreq << kGammaShift;
  }
  freq[best & 0xFF] += kBeta;
  bias[best & 0xFF] -= kBetaGamma;
  return best_biased & 0xFF;
}

}  // namespace

int NeuQuant::contest(const int32_t c[4]) {
  return contest_loop(net_[0].data(), net_[1].data(), net_[2].data(), net_[3].data(), freq_.data(), bias_.data(), c);
}

// Pulls neuron i towards c by alpha / 1024.
void NeuQuant::move_single(int alpha, int i, const int32_t c[4]) {
  for (int k = 0; k < 4; ++k) {
    int32_t& n = net_[static_cast<size_t>(k)][static_cast<size_t>(i)];
    n -= (alpha * (n - c[k])) / kInitAlpha;
  }
}

// Pulls the neurons within `rad` of i towards c, less the further they are.
void NeuQuant::move_neighbours(const int* radpower, int rad, int i, const int32_t c[4]) {
  const int lo = std::max(i - rad, -1);
  const int hi = std::min(i + rad, kNet);
  int up = i + 1, down = i - 1, m = 1;
  while (up < hi || down > lo) {
    const int a = radpower[m++];
    for (int k = 0; k < 4; ++k) {
      auto& channel = net_[static_cast<size_t>(k)];
      if (up < hi) channel[static_cast<size_t>(up)] -= (a * (channel[static_cast<size_t>(up)] - c[k])) / kAlphaRadBias;
      if (down > lo) {
        channel[static_cast<size_t>(down)] -= (a * (channel[static_cast<size_t>(down)] - c[k])) / kAlphaRadBias;
      }
    }
    ++up;
    --down;
  }
}

void NeuQuant::start_learning(std::span<const uint8_t> rgba, int sample_factor) {
  Learning& l = learning_;
  l.rgba = rgba;
  l.pixels = rgba.size() / 4;
  sample_factor = std::clamp(sample_factor, 1, 30);
  if (l.pixels < kMinPixels) sample_factor = 1;
  l.alphadec = 30 + (sample_factor - 1) / 3;
  l.samples = l.pixels / static_cast<size_t>(sample_factor);
  l.delta = l.samples / kCycles;
  if (l.delta == 0) l.delta = 1;

  l.alpha = kInitAlpha;
  l.radius = kInitRadius;
  l.rad = l.radius >> kRadiusBiasShift;
  if (l.rad <= 1) l.rad = 0;
  fill_radpower(l.radpower.data(), l.rad, l.alpha);

  l.step = static_cast<size_t>(kPrimes[3]);
  for (int k = 0; k < 3; ++k) {
    if (l.pixels % static_cast<size_t>(kPrimes[k]) != 0) {
      l.step = static_cast<size_t>(kPrimes[k]);
      break;
    }
  }
}

bool NeuQuant::learn_some(size_t samples) {
  Learning& l = learning_;
  if (l.over) return false;
  const size_t end = l.samples - l.done > samples ? l.done + samples : l.samples;
  while (l.done < end) {
    const uint8_t* p = &l.rgba[l.pos * 4];
    const int32_t c[4] = {p[0] << kNetBiasShift, p[1] << kNetBiasShift, p[2] << kNetBiasShift,
                          p[3] << kNetBiasShift};
    const int j = contest(c);
    move_single(l.alpha, j, c);
    if (l.rad) move_neighbours(l.radpower.data(), l.rad, j, c);
    l.pos = (l.pos + l.step) % l.pixels;
    ++l.done;
    if (l.done % l.delta == 0) {
      l.alpha -= l.alpha / l.alphadec;
      l.radius -= l.radius / kRadiusDec;
      l.rad = l.radius >> kRadiusBiasShift;
      if (l.rad <= 1) l.rad = 0;
      fill_radpower(l.radpower.data(), l.rad, l.alpha);
    }
  }
  if (l.done < l.samples) return true;
  l.over = true;
  l.rgba = {};
  finish();
  return false;
}

// Drops the fraction bits, then sorts the entries by green and notes where
// each green value starts, for the nearest-colour search.
void NeuQuant::finish() {
  for (size_t i = 0; i < kNet; ++i) {
    for (size_t k = 0; k < 4; ++k) {
      const int32_t v = (net_[k][i] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift;
      palette_[i][k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  std::array<uint8_t, kNet> order;
  std::iota(order.begin(), order.end(), uint8_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](uint8_t a, uint8_t b) { return palette_[a][1] < palette_[b][1]; });
  for (size_t i = 0; i < kNet; ++i) {
    sorted_[i] = palette_[order[i]];
    sorted_entry_[i] = order[i];
  }
  // green_start_[g]: a position among the entries of green g (the middle of
  // their run), or the first entry whose green is above g.
  size_t pos = 0;
  for (int g = 0; g < 256; ++g) {
    while (pos < kNet && sorted_[pos][1] < g) ++pos;
    size_t end = pos;
    while (end < kNet && sorted_[end][1] == g) ++end;
    green_start_[static_cast<size_t>(g)] = static_cast<int>(end > pos ? (pos + end - 1) / 2 : std::min<size_t>(pos, kNet - 1));
  }
}

uint8_t NeuQuant::nearest(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
  int best_d = INT_MAX;
  int best = 0;
  int up = green_start_[g];
  int down = up - 1;
  auto consider = [&](int i, int green_gap) {
    const auto& e = sorted_[static_cast<size_t>(i)];
    const int d = green_gap + std::abs(e[0] - r) + std::abs(e[2] - b) + std::abs(e[3] - a);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  };
  // Entries are sorted by green, so once the green gap alone reaches the best
  // distance found, nothing further along that side can be nearer.
  while (up < kNet || down >= 0) {
    if (up < kNet) {
      const int gap = sorted_[static_cast<size_t>(up)][1] - g;
      if (gap >= best_d) {
        up = kNet;
      } else {
        consider(up, std::abs(gap));
        ++up;
      }
    }
    if (down >= 0) {
      const int gap = g - sorted_[static_cast<size_t>(down)][1];
      if (gap >= best_d) {
        down = -1;
      } else {
        consider(down, std::abs(gap));
        --down;
      }
    }
  }
  return sorted_entry_[static_cast<size_t>(best)];
}

}  // namespace tavimor
