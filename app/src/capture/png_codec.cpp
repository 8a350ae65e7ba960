#include "capture/png_codec.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "util/huge_pages.h"

namespace tavimor {

namespace {

// Level 1 with "up" filters: within a few percent of a default zlib encoder's
// size on desktop pictures, at a fraction of its time (see bench_capture).
constexpr int kDeflateLevel = 1;
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;
constexpr size_t kMaxChunk = 0x7fffffff;
constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A buffer that grows but never shrinks, and is not cleared when it grows:
// only the pages actually written are ever touched.
struct GrowBuffer {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;
  uint8_t* reserve(size_t n) {
    if (n > capacity) {
      data = std::make_unique_for_overwrite<uint8_t[]>(n);
      advise_huge_pages(data.get(), n);
      capacity = n;
    }
    return data.get();
  }
};

// The working buffers of one call. They are freed when it returns: a
// full-screen image's buffers are tens of megabytes, and nothing of one
// command is kept for the next.
struct Scratch {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
  GrowBuffer filtered;
  GrowBuffer deflated;
};

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put_u32(out, static_cast<uint32_t>(size));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  const uint32_t crc = libdeflate_crc32(0, out.data() + type_at, size + 4);
  put_u32(out, crc);
}

// Each row gets its filter byte; the first row is stored as is, every other
// row as its difference to the row above.
size_t filter_rows(const RgbaImage& image, GrowBuffer& out) {
  const size_t stride = size_t{image.width} * 4;
  const size_t size = (stride + 1) * image.height;
  uint8_t* o = out.reserve(size);
  const uint8_t* row = image.pixels.data();
  *o++ = kFilterNone;
  std::memcpy(o, row, stride);
  o += stride;
  for (uint32_t y = 1; y < image.height; ++y) {
    const uint8_t* above = row;
    row += stride;
    *o++ = kFilterUp;
    for (size_t i = 0; i < stride; ++i) o[i] = static_cast<uint8_t>(row[i] - above[i]);
    o += stride;
  }
  return size;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return err("PNG encoding failed: the image is empty");
  if (image.width > kMaxChunk || image.height > kMaxChunk) return err("PNG encoding failed: the image is too large");
  if (image.pixels.size() != size_t{image.width} * image.height * 4) {
    return err("PNG encoding failed: the pixel buffer does not match the image size");
  }
  Scratch s;
  s.compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
  if (!s.compressor) return err("PNG encoding failed: out of memory");
  const size_t filtered = filter_rows(image, s.filtered);
  const size_t bound = libdeflate_zlib_compress_bound(s.compressor.get(), filtered);
  uint8_t* deflated = s.deflated.reserve(bound);
  const size_t packed =
      libdeflate_zlib_compress(s.compressor.get(), s.filtered.data.get(), filtered, deflated, bound);
  if (packed == 0) return err("PNG encoding failed: compression failed");

  std::vector<uint8_t> png;
  const size_t chunks = packed / kMaxChunk + 1;
  reserve_huge(png, kSignature.size() + 25 + packed + chunks * 12 + 12);
  png.insert(png.end(), kSignature.begin(), kSignature.end());
  std::vector<uint8_t> ihdr;
  put_u32(ihdr, image.width);
  put_u32(ihdr, image.height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  put_chunk(png, "IHDR", ihdr.data(), ihdr.size());
  for (size_t at = 0; at < packed; at += kMaxChunk) {
    put_chunk(png, "IDAT", deflated + at, std::min(kMaxChunk, packed - at));
  }
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace tavimor
