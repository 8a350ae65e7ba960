#include "capture/gif_quantize.h"

#include <algorithm>
#include <memory>
#include <span>

#include "capture/neuquant.h"

namespace tavimor {
namespace {

constexpr size_t kMaxExact = 256;

// A colour as one number whose order is red, then green, then blue, then alpha.
uint32_t pack(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// An open-addressing map from packed colours to a byte, sized for `capacity`
// distinct keys.
class ColourMap {
 public:
  explicit ColourMap(size_t capacity) {
    int bits = 6;
    while ((size_t{1} << bits) < capacity * 2) ++bits;
    const size_t slots = size_t{1} << bits;
    mask_ = slots - 1;
    shift_ = 32 - bits;
    keys_.assign(slots, 0);
    used_.assign(slots, 0);
    values_.assign(slots, 0);
  }
  // Finds `key`; returns its slot and whether it was there.
  std::pair<size_t, bool> find(uint32_t key) const {
    size_t slot = (key * 2654435761u) >> shift_;
    while (used_[slot]) {
      if (keys_[slot] == key) return {slot, true};
      slot = (slot + 1) & mask_;
    }
    return {slot, false};
  }
  void put(size_t slot, uint32_t key, uint8_t value) {
    used_[slot] = 1;
    keys_[slot] = key;
    values_[slot] = value;
  }
  uint8_t value(size_t slot) const { return values_[slot]; }

 private:
  size_t mask_ = 0;
  int shift_ = 26;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> used_;
  std::vector<uint8_t> values_;
};

// The distinct colours, or none once there are more than 256.
std::optional<std::vector<uint32_t>> distinct_colours(std::span<const uint8_t> rgba) {
  ColourMap seen(kMaxExact + 1);
  std::vector<uint32_t> colours;
  uint32_t last = 0;
  bool have_last = false;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint32_t key = pack(&rgba[i]);
    if (have_last && key == last) continue;
    last = key;
    have_last = true;
    const auto [slot, found] = seen.find(key);
    if (found) continue;
    if (colours.size() == kMaxExact) return std::nullopt;
    seen.put(slot, key, 0);
    colours.push_back(key);
  }
  return colours;
}

}  // namespace

IndexedFrame quantize_frame(const RgbaImage& frame, int sample_factor) {
  std::vector<uint8_t> rgba = frame.pixels;
  std::optional<std::array<uint8_t, 3>> clear;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i + 3] != 0) {
      rgba[i + 3] = 255;
    } else {
      clear = std::array<uint8_t, 3>{rgba[i], rgba[i + 1], rgba[i + 2]};
    }
  }
  if (clear) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      if (rgba[i + 3] == 0) std::copy(clear->begin(), clear->end(), &rgba[i]);
    }
  }
  const uint32_t clear_key = clear ? pack(std::array<uint8_t, 4>{(*clear)[0], (*clear)[1], (*clear)[2], 0}.data()) : 0;

  IndexedFrame out;
  out.indices.resize(rgba.size() / 4);

  if (auto colours = distinct_colours(rgba)) {
    std::sort(colours->begin(), colours->end());
    ColourMap index(colours->size());
    for (size_t i = 0; i < colours->size(); ++i) {
      const uint32_t c = (*colours)[i];
      out.palette.push_back({static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8)});
      index.put(index.find(c).first, c, static_cast<uint8_t>(i));
      if (clear && c == clear_key) out.transparent = static_cast<uint8_t>(i);
    }
    for (size_t p = 0; p < out.indices.size(); ++p) out.indices[p] = index.value(index.find(pack(&rgba[p * 4])).first);
    if (out.palette.empty()) out.palette.push_back({0, 0, 0});  // an empty frame still needs a table
    return out;
  }

  const auto net = std::make_unique<NeuQuant>(rgba, sample_factor);
  for (int i = 0; i < NeuQuant::kColours; ++i) {
    const auto& c = net->colour(i);
    out.palette.push_back({c[0], c[1], c[2]});
  }
  // Screen images repeat colours a lot; remember the answers for the colours
  // seen so far (a direct-mapped cache, so it never grows).
  constexpr size_t kCacheBits = 14;
  std::vector<uint32_t> cache_key(size_t{1} << kCacheBits, 0);
  std::vector<uint8_t> cache_index(size_t{1} << kCacheBits, 0);
  std::vector<uint8_t> cache_used(size_t{1} << kCacheBits, 0);
  for (size_t p = 0; p < out.indices.size(); ++p) {
    const uint8_t* px = &rgba[p * 4];
    const uint32_t key = pack(px);
    const size_t slot = (key * 2654435761u) >> (32 - kCacheBits);
    if (!cache_used[slot] || cache_key[slot] != key) {
      cache_used[slot] = 1;
      cache_key[slot] = key;
      cache_index[slot] = net->nearest(px[0], px[1], px[2], px[3]);
    }
    out.indices[p] = cache_index[slot];
  }
  if (clear) out.transparent = net->nearest((*clear)[0], (*clear)[1], (*clear)[2], 0);
  return out;
}

}  // namespace tavimor
