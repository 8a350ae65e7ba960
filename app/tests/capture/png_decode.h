#pragma once
// Test helpers: decoding PNG files with libspng, and reading the fixtures.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/image.h"

namespace tavimor::testing {

struct DecodedPng {
  RgbaImage image;
  uint8_t bit_depth = 0;
  uint8_t color_type = 0;
};

// Nullopt when libspng rejects the bytes.
std::optional<DecodedPng> decode_png(std::span<const uint8_t> png);
std::vector<uint8_t> read_file(const std::filesystem::path& path);
// A fixture picture from TAVIMOR_FIXTURES, decoded.
RgbaImage fixture_image(const char* name);

}  // namespace tavimor::testing
