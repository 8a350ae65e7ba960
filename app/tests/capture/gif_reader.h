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

// Answers nothing (and the reason in `error`) when giflib rejects the data.
std::optional<DecodedGif> decode_gif(std::span<const uint8_t> bytes, std::string* error = nullptr);

// The LZW image data of every frame, joined from its sub-blocks, with the
// frame's minimum code size; read by walking the file's blocks.
struct RawImageData {
  int min_code_size = 0;
  std::vector<uint8_t> stream;
};
std::vector<RawImageData> raw_image_data(std::span<const uint8_t> gif);

// A strict LZW decoder: the stream must start with a clear code, decode to
// exactly `pixels` indices and end with the end code followed only by the
// zero bits of the last byte. Answers nothing and the reason otherwise.
std::optional<std::vector<uint8_t>> strict_lzw_decode(const RawImageData& data, size_t pixels, std::string* error);

}  // namespace tavimor::testing
