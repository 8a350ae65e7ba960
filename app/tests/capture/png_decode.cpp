/*
 * Decodes PNG bytes to RGBA pixels with libspng and loads fixture pictures the same way: build a
 * path, read the whole file, decode it. A failed decode ends as an empty optional, which the
 * fixture loader turns into an empty image, so its callers check the size before relying on the
 * pixels.
 */
#include "png_decode.h"

#include <spng.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace tavimor::testing {

std::optional<DecodedPng> decode_png(std::span<const uint8_t> png) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx || spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  DecodedPng out;
  // The pixels are converted to RGBA8 whatever the file holds, so the stored depth and colour type
  // must be taken from the header.
  out.bit_depth = ihdr.bit_depth;
  out.color_type = ihdr.color_type;
  out.image = {ihdr.width, ihdr.height, PixelBytes(size)};
  if (spng_decode_image(ctx.get(), out.image.pixels.data(), size, SPNG_FMT_RGBA8, 0) != 0) return std::nullopt;
  return out;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  // A file that can't be opened yields no bytes, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RgbaImage fixture_image(const char* name) {
  const char* dir = std::getenv("TAVIMOR_FIXTURES");
  auto decoded = decode_png(read_file(std::filesystem::path(dir ? dir : "tests/fixtures") / name));
  return decoded ? decoded->image : RgbaImage{};
}

}  // namespace tavimor::testing
