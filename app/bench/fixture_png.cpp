/*
 * Decodes a named PNG from the fixture directory to 8-bit RGBA through libspng, and keeps the
 * desktop picture in a function-local static so later calls reuse it.
 */
#include "fixture_png.h"

#include <spng.h>

#include <cstdio>

namespace tavimor::bench {

RgbaImage load_fixture_png(const std::string& name) {
  RgbaImage img;
  FILE* f = std::fopen((std::string(TAVIMOR_FIXTURES) + "/" + name).c_str(), "rb");
  if (!f) return img;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_file(ctx, f);
  size_t size = 0;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    img.pixels.resize(size);
    if (spng_decode_image(ctx, img.pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0) {
      // Set only after a full decode: a failed one leaves 0 x 0 although pixels was already
      // resized.
      img.width = ihdr.width;
      img.height = ihdr.height;
    }
  }
  spng_ctx_free(ctx);
  std::fclose(f);
  return img;
}

const RgbaImage& desktop_fixture() {
  static const RgbaImage img = load_fixture_png("desktop_1920x1080.png");
  return img;
}

}  // namespace tavimor::bench
