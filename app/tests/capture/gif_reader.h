#pragma once
// Reads a GIF back with giflib, an independent decoder, for the tests.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavimor::testing {

struct DecodedFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int disposal = -1;
  int delay = -1;
  int transparent = -1;  // -1: none
  std::vector<std::array<uint8_t, 3>> colours;  // the local table as stored
  std::vector<uint8_t> indices;
  // Index -> RGBA, alpha 0 for the transparent index.
  std::array<uint8_t, 4> pixel(size_t i) const;
};

struct DecodedGif {
  int width = 0, height = 0;
  std::vector<std::array<uint8_t, 3>> global_colours;
  std::optional<int> loop_count;
  std::vector<DecodedFrame> frames;
};

// Fails the test and answers nothing when giflib rejects the data.
std::optional<DecodedGif> decode_gif(std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace tavimor::testing
