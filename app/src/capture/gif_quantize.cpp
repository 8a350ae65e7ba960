/*
 * Turns an RGBA frame into a palette of at most 256 colours, one index per pixel and perhaps a
 * transparent index. The work is a chain of stages that step() advances: alpha is made all or
 * nothing, then the colours are counted. Up to 256 of them become the palette exactly and the job
 * ends there; with more, a NeuQuant network learns a palette and the pixels are mapped to it in
 * slices. take() runs whatever stages remain.
 */
#include "capture/gif_quantize.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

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
  // At least twice as many slots as keys, so the probing in find() always meets a free slot and
  // ends. A capacity of 257 gives 1024 slots.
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
    // The multiplication wraps at 32 bits on purpose; the top bits of the product choose the slot.
    size_t slot = (key * 2654435761u) >> shift_;
    while (used_[slot]) {
      if (keys_[slot] == key) return {slot, true};
      slot = (slot + 1) & mask_;
    }
    return {slot, false};
  }
  // The slot must come from find() for this same key, with no other put() in between.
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
    // Runs of one colour are common, and this skips the lookup for them.
    if (have_last && key == last) continue;
    last = key;
    have_last = true;
    const auto [slot, found] = seen.find(key);
    if (found) continue;
    // This would be the 257th colour, one more than a byte index can tell apart.
    if (colours.size() == kMaxExact) return std::nullopt;
    seen.put(slot, key, 0);
    colours.push_back(key);
  }
  return colours;
}

}  // namespace

FrameQuantizer::FrameQuantizer(PixelBytes rgba, int sample_factor)
    : rgba_(std::move(rgba)), sample_factor_(sample_factor) {}

// Defined here, where NeuQuant is a complete type, as destroying or replacing net_ requires.
FrameQuantizer::~FrameQuantizer() = default;
FrameQuantizer::FrameQuantizer(FrameQuantizer&&) noexcept = default;
FrameQuantizer& FrameQuantizer::operator=(FrameQuantizer&&) noexcept = default;

bool FrameQuantizer::step() {
  switch (stage_) {
    case Stage::kOpaque: make_opaque(); break;
    case Stage::kCount: count_colours(); break;
    case Stage::kLearn:
      if (!net_->learn_some(kLearnSlice)) start_mapping();
      break;
    case Stage::kMap: map_some(); break;
    case Stage::kDone: return false;
  }
  return stage_ != Stage::kDone;
}

IndexedFrame FrameQuantizer::take() && {
  while (step()) {
  }
  return std::move(out_);
}

// Any alpha but 0 becomes 255. Fully clear pixels all take the colour of the last one, so they
// count as a single colour: (10,20,30,0) followed by (1,2,3,0) leaves both as (1,2,3,0).
void FrameQuantizer::make_opaque() {
  for (size_t i = 0; i + 3 < rgba_.size(); i += 4) {
    if (rgba_[i + 3] != 0) {
      rgba_[i + 3] = 255;
    } else {
      clear_ = std::array<uint8_t, 3>{rgba_[i], rgba_[i + 1], rgba_[i + 2]};
    }
  }
  if (clear_) {
    for (size_t i = 0; i + 3 < rgba_.size(); i += 4) {
      if (rgba_[i + 3] == 0) std::copy(clear_->begin(), clear_->end(), &rgba_[i]);
    }
  }
  out_.indices.resize(rgba_.size() / 4);
  stage_ = Stage::kCount;
}

void FrameQuantizer::count_colours() {
  auto colours = distinct_colours(rgba_);
  if (!colours) {
    net_ = std::make_unique<NeuQuant>(NeuQuant::Stepwise{}, rgba_, sample_factor_);
    stage_ = Stage::kLearn;
    return;
  }
  const uint32_t clear_key =
      clear_ ? pack(std::array<uint8_t, 4>{(*clear_)[0], (*clear_)[1], (*clear_)[2], 0}.data()) : 0;
  // Sorting makes the palette depend on which colours occur, not on where they first appear.
  std::sort(colours->begin(), colours->end());
  ColourMap index(colours->size());
  for (size_t i = 0; i < colours->size(); ++i) {
    const uint32_t c = (*colours)[i];
    out_.palette.push_back({static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8)});
    index.put(index.find(c).first, c, static_cast<uint8_t>(i));
    // The key includes alpha, so an opaque pixel of the same red, green and blue keeps an entry of
    // its own and stays visible.
    if (clear_ && c == clear_key) out_.transparent = static_cast<uint8_t>(i);
  }
  for (size_t p = 0; p < out_.indices.size(); ++p) {
    // Every lookup succeeds, since the map was filled from these same pixels.
    out_.indices[p] = index.value(index.find(pack(&rgba_[p * 4])).first);
  }
  if (out_.palette.empty()) out_.palette.push_back({0, 0, 0});  // an empty frame still needs a table
  finish();
}

void FrameQuantizer::start_mapping() {
  for (int i = 0; i < NeuQuant::kColours; ++i) {
    const auto& c = net_->colour(i);
    out_.palette.push_back({c[0], c[1], c[2]});
  }
  cache_key_.assign(size_t{1} << kCacheBits, 0);
  cache_index_.assign(size_t{1} << kCacheBits, 0);
  cache_used_.assign(size_t{1} << kCacheBits, 0);
  stage_ = Stage::kMap;
}

// Screen images repeat colours a lot; the answers for the colours seen so far
// are remembered (a direct-mapped cache, so it never grows).
void FrameQuantizer::map_some() {
  const size_t end = std::min(mapped_ + kMapSlice, out_.indices.size());
  for (size_t p = mapped_; p < end; ++p) {
    const uint8_t* px = &rgba_[p * 4];
    const uint32_t key = pack(px);
    const size_t slot = (key * 2654435761u) >> (32 - kCacheBits);
    // The whole key is compared, so two colours sharing a slot cost another search, never a wrong
    // index. The used flag is needed because clear black packs to 0, the value the keys start
    // with.
    if (!cache_used_[slot] || cache_key_[slot] != key) {
      cache_used_[slot] = 1;
      cache_key_[slot] = key;
      cache_index_[slot] = net_->nearest(px[0], px[1], px[2], px[3]);
    }
    out_.indices[p] = cache_index_[slot];
  }
  mapped_ = end;
  if (mapped_ < out_.indices.size()) return;
  // Asked with alpha 0, exactly as map_some() asks for the clear pixels themselves.
  if (clear_) out_.transparent = net_->nearest((*clear_)[0], (*clear_)[1], (*clear_)[2], 0);
  finish();
}

// Frees the pixels, network and cache at once, since a finished frame may wait before it is taken;
// only out_ stays.
void FrameQuantizer::finish() {
  stage_ = Stage::kDone;
  net_.reset();
  rgba_ = {};
  cache_key_ = {};
  cache_index_ = {};
  cache_used_ = {};
}

IndexedFrame quantize_frame(const RgbaImage& frame, int sample_factor) {
  // The pixels are copied, so make_opaque() leaves the caller's frame alone.
  return FrameQuantizer(frame.pixels, sample_factor).take();
}

}  // namespace tavimor
