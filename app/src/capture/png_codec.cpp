#include "capture/png_codec.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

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
// A band of filtered rows that is worth a thread of its own, and the largest
// band that zlib takes in one call (its chunk stays far below the largest a
// PNG chunk may hold).
constexpr size_t kMinBandBytes = size_t{1} << 20;
constexpr size_t kMaxBandBytes = size_t{256} << 20;
// The two bytes that open a zlib stream: deflate with a 32 KiB window, the
// fastest level, no preset dictionary.
constexpr std::array<uint8_t, 2> kZlibHeader{0x78, 0x01};

// A run of rows compressed on its own, into its part of the shared buffers.
struct Band {
  uint32_t first_row = 0;
  uint32_t rows = 0;
  uint8_t* filtered = nullptr;
  size_t filtered_size = 0;
  uint8_t* deflated = nullptr;
  size_t deflated_room = 0;
  size_t deflated_size = 0;
  uint32_t adler = 1;
  bool ok = false;
};

// The working buffers of one call, shared by its bands. They are freed when
// it returns: a full-screen image's are tens of megabytes, and nothing of one
// command is kept for the next.
struct Scratch {
  HugeBuffer filtered;  // not cleared: only the pages written are touched
  HugeBuffer deflated;
  std::vector<Band> bands;
};

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

// A chunk whose data is the given parts, one after another.
void put_chunk(std::vector<uint8_t>& out, const char type[4], std::initializer_list<std::span<const uint8_t>> parts) {
  size_t size = 0;
  for (const auto& part : parts) size += part.size();
  put_u32(out, static_cast<uint32_t>(size));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  const uint32_t crc = libdeflate_crc32(0, out.data() + type_at, size + 4);
  put_u32(out, crc);
}

// Each row gets its filter byte; the image's first row is stored as is,
// every other row as its difference to the row above (in the band before,
// for a band's first row).
void filter_rows(const RgbaImage& image, uint32_t first, uint32_t rows, uint8_t* o) {
  const size_t stride = size_t{image.width} * 4;
  for (uint32_t y = first; y < first + rows; ++y) {
    const uint8_t* row = image.pixels.data() + size_t{y} * stride;
    if (y == 0) {
      *o++ = kFilterNone;
      std::memcpy(o, row, stride);
    } else {
      const uint8_t* above = row - stride;
      *o++ = kFilterUp;
      for (size_t i = 0; i < stride; ++i) o[i] = static_cast<uint8_t>(row[i] - above[i]);
    }
    o += stride;
  }
}

// Filters and deflates one band. Nothing in it refers back to the band
// before, and it ends on a byte boundary (an empty stored block), the last
// band with the final block: the bands laid end to end are one deflate stream.
void deflate_band(const RgbaImage& image, bool last, Band& band) {
  filter_rows(image, band.first_row, band.rows, band.filtered);
  band.adler = libdeflate_adler32(1, band.filtered, band.filtered_size);
  z_stream zs{};
  if (deflateInit2(&zs, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  zs.next_in = band.filtered;
  zs.avail_in = static_cast<uInt>(band.filtered_size);
  zs.next_out = band.deflated;
  zs.avail_out = static_cast<uInt>(band.deflated_room);
  const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = zs.avail_in == 0 && (last ? rc == Z_STREAM_END : rc == Z_OK && zs.avail_out > 0);
  band.deflated_size = band.deflated_room - zs.avail_out;
  deflateEnd(&zs);
}

// Room for a band's deflated rows: zlib's bound for a finished stream, and
// for a flushed one the partial byte and the five bytes of the empty stored
// block that end it.
size_t deflated_room(size_t filtered_size) {
  return deflateBound(nullptr, static_cast<uLong>(filtered_size)) + 16;
}

// Cuts the image into bands and deflates them on up to `workers` threads,
// the calling one included, which waits for all of them.
bool deflate_bands(const RgbaImage& image, Scratch& s, unsigned workers) {
  const size_t row_bytes = size_t{image.width} * 4 + 1;
  const size_t total = row_bytes * image.height;
  size_t count = std::clamp<size_t>(total / kMinBandBytes, 1, std::max(workers, 1u));
  count = std::max(count, (total + kMaxBandBytes - 1) / kMaxBandBytes);
  count = std::min<size_t>(count, image.height);
  std::vector<Band>& bands = s.bands;
  bands.resize(count);
  size_t room = 0;
  for (size_t i = 0; i < count; ++i) {
    bands[i].first_row = static_cast<uint32_t>(uint64_t{image.height} * i / count);
    bands[i].rows = static_cast<uint32_t>(uint64_t{image.height} * (i + 1) / count) - bands[i].first_row;
    bands[i].filtered_size = row_bytes * bands[i].rows;
    bands[i].deflated_room = deflated_room(bands[i].filtered_size);
    room += bands[i].deflated_room;
  }
  s.filtered = HugeBuffer(total);
  s.deflated = HugeBuffer(room);
  uint8_t* filtered = s.filtered.get();
  uint8_t* deflated = s.deflated.get();
  for (Band& b : bands) {
    b.filtered = filtered;
    b.deflated = deflated;
    filtered += b.filtered_size;
    deflated += b.deflated_room;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) deflate_band(image, i + 1 == count, bands[i]);
  };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < std::min<size_t>(count, workers); ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there share the rest
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  return std::all_of(bands.begin(), bands.end(), [](const Band& b) { return b.ok; });
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, unsigned workers) {
  if (image.width == 0 || image.height == 0) return err("PNG encoding failed: the image is empty");
  if (image.width > kMaxChunk || image.height > kMaxChunk) return err("PNG encoding failed: the image is too large");
  if (image.pixels.size() != size_t{image.width} * image.height * 4) {
    return err("PNG encoding failed: the pixel buffer does not match the image size");
  }
  if (size_t{image.width} * 4 + 1 > kMaxBandBytes) return err("PNG encoding failed: the image is too large");
  Scratch s;
  if (!deflate_bands(image, s, workers)) return err("PNG encoding failed: compression failed");
  const std::vector<Band>& bands = s.bands;

  // One zlib stream, a band to a chunk: its header before the first band,
  // the checksum of all filtered rows after the last.
  uint32_t adler = 1;
  size_t packed = 0;
  for (const Band& b : bands) {
    adler = static_cast<uint32_t>(adler32_combine(adler, b.adler, static_cast<z_off_t>(b.filtered_size)));
    packed += b.deflated_size;
  }
  const std::array<uint8_t, 4> checksum{static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                        static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};

  std::vector<uint8_t> png;
  reserve_huge(png, kSignature.size() + 25 + kZlibHeader.size() + packed + checksum.size() + bands.size() * 12 + 12);
  png.insert(png.end(), kSignature.begin(), kSignature.end());
  std::vector<uint8_t> ihdr;
  put_u32(ihdr, image.width);
  put_u32(ihdr, image.height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  put_chunk(png, "IHDR", {ihdr});
  for (size_t i = 0; i < bands.size(); ++i) {
    const std::span<const uint8_t> head = i == 0 ? std::span<const uint8_t>(kZlibHeader) : std::span<const uint8_t>();
    const std::span<const uint8_t> tail = i + 1 == bands.size() ? std::span<const uint8_t>(checksum)
                                                                 : std::span<const uint8_t>();
    put_chunk(png, "IDAT", {head, {bands[i].deflated, bands[i].deflated_size}, tail});
  }
  put_chunk(png, "IEND", {});
  return png;
}

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) {
  return encode_png(image, std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace tavimor
