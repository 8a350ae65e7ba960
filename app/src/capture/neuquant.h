#pragma once
// NeuQuant: a self-organising network of 256 neurons that learns the colours
// of an image (red, green, blue and alpha) from a sample of its pixels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavimor {

class NeuQuant {
 public:
  static constexpr int kColours = 256;

  // Learns from `rgba` (4 bytes a pixel). `sample_factor` 1 looks at every
  // pixel, 10 at one in ten, 30 (the largest) at one in thirty.
  NeuQuant(std::span<const uint8_t> rgba, int sample_factor);

  // The same learning in slices: set up here, then learn_some() until it
  // answers false. `rgba` must outlive the learning.
  struct Stepwise {};
  NeuQuant(Stepwise, std::span<const uint8_t> rgba, int sample_factor);
  // Learns from at most `samples` more pixels; false once learning is over
  // and the colours are ready.
  bool learn_some(size_t samples);

  // The learned colour of entry `index` (0..255).
  const std::array<uint8_t, 4>& colour(int index) const { return palette_[static_cast<size_t>(index)]; }
  // The entry nearest to the colour (sum of the four absolute differences).
  uint8_t nearest(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;

 private:
  // Channel values carry 4 fraction bits while learning.
  std::array<std::array<int32_t, kColours>, 4> net_{};
  std::array<int32_t, kColours> freq_{};
  std::array<int32_t, kColours> bias_{};

  std::array<std::array<uint8_t, 4>, kColours> palette_{};  // by entry
  std::array<std::array<uint8_t, 4>, kColours> sorted_{};   // by green, for the search
  std::array<uint8_t, kColours> sorted_entry_{};
  std::array<int, 256> green_start_{};

  // Where the learning stands between slices.
  struct Learning {
    std::span<const uint8_t> rgba;
    size_t pixels = 0;
    size_t samples = 0;
    size_t delta = 1;
    size_t step = 0;
    size_t pos = 0;
    size_t done = 0;
    int alphadec = 30;
    int alpha = 0;
    int radius = 0;
    int rad = 0;
    std::array<int, kColours / 8> radpower{};
    bool over = false;
  };
  Learning learning_;

  int contest(const int32_t c[4]);
  void move_single(int alpha, int i, const int32_t c[4]);
  void move_neighbours(const int* radpower, int rad, int i, const int32_t c[4]);
  void start_learning(std::span<const uint8_t> rgba, int sample_factor);
  void finish();
};

}  // namespace tavimor
