/*
 * Tests the GIF encoder from two sides: small files are compared with bytes worked out by hand,
 * and larger ones are decoded again with the readers from gif_reader.h. The colour reduction is
 * also tested on its own, both for the exact palettes of up to 256 colours and for the learned
 * ones beyond that. Helpers build frames, encode them with factor 10 and cut or walk the raw
 * bytes. Random input comes from generators with fixed seeds, so a failure can be repeated.
 */
#include "capture/gif_encoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>

#include "capture/gif_quantize.h"
#include "capture/neuquant.h"
#include "gif_reader.h"

namespace tavimor {
namespace {

using testing::decode_gif;

// `px` lists the pixels row by row and must hold w * h of them; nothing here checks it.
RgbaImage image(uint32_t w, uint32_t h, std::vector<std::array<uint8_t, 4>> px) {
  RgbaImage img{w, h, {}};
  for (const auto& p : px) img.pixels.insert(img.pixels.end(), p.begin(), p.end());
  return img;
}

// Pixel (x, y) of a smooth picture with far more than 256 colours.
RgbaImage gradient(uint32_t w, uint32_t h, int phase = 0) {
  // Both sides must be at least 2, because w - 1 and h - 1 are divisors below.
  RgbaImage img{w, h, PixelBytes(size_t{w} * h * 4)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.pixels[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>((x * 255) / (w - 1));
      p[1] = static_cast<uint8_t>((y * 255) / (h - 1));
      p[2] = static_cast<uint8_t>(((x + y + static_cast<uint32_t>(phase)) * 3) & 0xFF);
      p[3] = 255;
    }
  }
  return img;
}

// A failed encode marks the test as failed and gives an empty vector. EXPECT is used because
// gtest's ASSERT macros work only in functions that return void.
std::vector<uint8_t> encode(uint32_t w, uint32_t h, const std::vector<RgbaImage>& frames) {
  auto gif = encode_gif(w, h, frames, 10);
  EXPECT_TRUE(gif.ok()) << (gif.ok() ? "" : gif.error());
  return gif.ok() ? *gif : std::vector<uint8_t>{};
}

// Takes ints so that characters and numbers can stand in one brace list without narrowing errors.
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// The range from `from` to `from + n` must lie inside `v`; callers work out the positions from the
// file layout.
std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

// Walks the image data of the frame starting at `pos` (the code size byte):
// every sub-block but the last holds 255 bytes. Answers the position after it.
size_t skip_image_data(const std::vector<uint8_t>& gif, size_t pos) {
  ++pos;
  std::vector<size_t> lengths;
  // A length of 0 ends the chain. at() throws past the end, so a missing terminator fails the test
  // instead of reading on.
  while (gif.at(pos) != 0) {
    lengths.push_back(gif[pos]);
    pos += gif[pos] + size_t{1};
  }
  for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 255u) << "sub-block " << i;
  // Steps over the zero that ended the chain.
  return pos + 1;
}

TEST(GifEncoder, WritesTheFileLayoutByteForByte) {
  // 3 x 2, three colours, no transparency; then a frame with a transparent pixel.
  const RgbaImage first = image(3, 2, {{200, 0, 0, 255}, {0, 0, 90, 255}, {0, 50, 0, 255},
                                       {0, 50, 0, 255}, {200, 0, 0, 255}, {200, 0, 0, 255}});
  const RgbaImage second = image(3, 2, {{9, 9, 9, 0}, {1, 2, 3, 255}, {1, 2, 3, 255},
                                        {1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}});
  const std::vector<uint8_t> gif = encode(3, 2, {first, second});

  // The first 19 bytes are the signature, the sides as 16-bit little-endian numbers, 0x80 for a
  // global table of two entries, two zero bytes and that table in black. The other 19 are the loop
  // extension with count 0, which means endless. Later tests use the sum, 38, as the start of the
  // first frame.
  const auto header = bytes({'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0,
                             0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  ASSERT_GE(gif.size(), header.size());
  EXPECT_EQ(slice(gif, 0, header.size()), header);

  size_t pos = header.size();
  // Frame 1: palette sorted by red, green, blue: (0,0,90) (0,50,0) (200,0,0) + one black pad.
  EXPECT_EQ(slice(gif, pos, 8), bytes({0x21, 0xF9, 4, 0x04, 0, 0, 0, 0}));
  // In 0x81 the top bit announces a local colour table and the low three bits give its size: 2 <<
  // 1 = 4 entries, three colours and the pad.
  EXPECT_EQ(slice(gif, pos + 8, 10), bytes({0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x81}));
  EXPECT_EQ(slice(gif, pos + 18, 12), bytes({0, 0, 90, 0, 50, 0, 200, 0, 0, 0, 0, 0}));
  EXPECT_EQ(gif[pos + 30], 2) << "LZW minimum code size";
  // The image data starts after 8 bytes of graphic control, 10 of descriptor and 4 * 3 = 12 of
  // table, so at 30.
  pos = skip_image_data(gif, pos + 30);

  // Frame 2: (1,2,3,255) and the transparent (9,9,9,0), which sorts second.
  EXPECT_EQ(slice(gif, pos, 8), bytes({0x21, 0xF9, 4, 0x05, 0, 0, 1, 0}));
  EXPECT_EQ(slice(gif, pos + 8, 10), bytes({0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x80}));
  EXPECT_EQ(slice(gif, pos + 18, 6), bytes({1, 2, 3, 9, 9, 9}));
  // Two colours need one bit, but GIF has no minimum code size below 2. The table is 6 bytes here,
  // which puts this byte at 8 + 10 + 6 = 24.
  EXPECT_EQ(gif[pos + 24], 2);
  pos = skip_image_data(gif, pos + 24);
  // Exactly one byte, the trailer, may follow the last frame.
  EXPECT_EQ(pos + 1, gif.size());
  EXPECT_EQ(gif.back(), 0x3B);
}

TEST(GifEncoder, DecodesToTheSameFramesInAnIndependentReader) {
  std::vector<RgbaImage> frames;
  for (int i = 0; i < 3; ++i) {
    RgbaImage f{40, 30, PixelBytes(40 * 30 * 4)};
    for (size_t p = 0; p < 40 * 30; ++p) {
      // 7 and 200 share no factor, so red takes 200 different values over the 1200 pixels. That
      // stays under 256 colours, so the palette is exact and the comparison below can demand
      // equality.
      f.pixels[p * 4] = static_cast<uint8_t>((p * 7 + static_cast<size_t>(i)) % 200);
      f.pixels[p * 4 + 1] = static_cast<uint8_t>(i * 40);
      f.pixels[p * 4 + 2] = 17;
      f.pixels[p * 4 + 3] = 255;
    }
    frames.push_back(f);
  }
  const auto gif = decode_gif(encode(40, 30, frames));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, 40);
  EXPECT_EQ(gif->height, 30);
  EXPECT_EQ(gif->loop_count, 0);
  EXPECT_EQ(gif->global_colours, (std::vector<std::array<uint8_t, 3>>{{0, 0, 0}, {0, 0, 0}}));
  ASSERT_EQ(gif->frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& f = gif->frames[i];
    EXPECT_EQ(std::tie(f.left, f.top, f.width, f.height), std::make_tuple(0, 0, 40, 30));
    EXPECT_FALSE(f.interlaced);
    EXPECT_EQ(f.disposal, 1);
    EXPECT_EQ(f.delay, 0);
    EXPECT_EQ(f.transparent, -1);
    // 200 colours are padded to the next power of two.
    EXPECT_EQ(f.colours.size(), 256u);
    for (size_t p = 0; p < 40 * 30; ++p) {
      const auto got = f.pixel(p);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), &frames[i].pixels[p * 4])) << "frame " << i << " pixel " << p;
    }
  }
}

// Frames whose index streams fill the LZW table several times over, with
// every code size, still decode exactly.
TEST(GifEncoder, LongIndexStreamsOfEveryCodeSizeRoundTrip) {
  std::mt19937 rng(7);
  for (int bits = 1; bits <= 8; ++bits) {
    // Without runs the table fills with short strings; with runs, where the value is redrawn about
    // once in 50 pixels, it also gets long ones.
    for (const bool runs : {false, true}) {
      const uint32_t w = 300, h = 211;
      RgbaImage f{w, h, PixelBytes(size_t{w} * h * 4, 255)};
      uint8_t v = 0;
      for (size_t p = 0; p < size_t{w} * h; ++p) {
        // Only red varies, so a frame has at most 1 << bits colours and never leaves the exact
        // palette.
        if (!runs || rng() % 50 == 0) v = static_cast<uint8_t>(rng() % (1u << bits));
        f.pixels[p * 4] = v;
      }
      const auto data = encode(w, h, {f});
      std::string error;
      const auto gif = decode_gif(data, &error);
      ASSERT_TRUE(gif) << error;
      const auto& d = gif->frames.at(0);
      for (size_t p = 0; p < size_t{w} * h; ++p) {
        ASSERT_EQ(d.pixel(p)[0], f.pixels[p * 4]) << "bits " << bits << " runs " << runs << " pixel " << p;
      }
      // A stricter reader also wants the end code at the right width, then nothing.
      const auto raw = testing::raw_image_data(data);
      ASSERT_EQ(raw.size(), 1u);
      const auto strict = testing::strict_lzw_decode(raw[0], size_t{w} * h, &error);
      ASSERT_TRUE(strict) << "bits " << bits << " runs " << runs << ": " << error;
      // Both decoders must agree on the indices too, not just accept the data.
      EXPECT_EQ(*strict, d.indices) << "bits " << bits << " runs " << runs;
    }
  }
}

// Short streams end at every point of the code-width steps.
TEST(GifEncoder, ShortIndexStreamsEndWithTheEndCodeAtTheRightWidth) {
  std::mt19937 rng(5);
  // At code size 2 the codes start 3 bits wide and widen as the table grows. Adding one pixel at a
  // time moves the end code across such a step, where an encoder that widens one code early or
  // late would go wrong.
  for (uint32_t len = 1; len <= 80; ++len) {
    RgbaImage f{len, 1, PixelBytes(size_t{len} * 4, 255)};
    // Starting with 0, 1, 2 puts all three colours in the palette from length 3 on, in sorted
    // order, so an index equals its red value. Lengths 1 and 2 use the start of that same palette.
    for (size_t p = 0; p < len; ++p) f.pixels[p * 4] = static_cast<uint8_t>(p < 3 ? p : rng() % 3);
    const auto data = encode(len, 1, {f});
    const auto raw = testing::raw_image_data(data);
    ASSERT_EQ(raw.size(), 1u);
    std::string error;
    const auto strict = testing::strict_lzw_decode(raw[0], len, &error);
    ASSERT_TRUE(strict) << len << " pixels: " << error;
    for (size_t p = 0; p < len; ++p) ASSERT_EQ((*strict)[p], std::min<size_t>(f.pixels[p * 4], 2)) << len;
  }
}

TEST(GifEncoder, TableSizeAndCodeSizeFollowThePalette) {
  struct Case {
    int colours;
    uint8_t packed;     // image descriptor's last byte
    uint8_t code_size;  // first byte of the image data
  };
  // With 5 colours the largest index, 4, needs 3 bits and the table grows to 8 entries, which the
  // low bits of 0x82 state as 2 << 2. The cases sit at and just past powers of two, where both
  // numbers change.
  for (const Case c : {Case{1, 0x80, 2}, Case{2, 0x80, 2}, Case{3, 0x81, 2}, Case{4, 0x81, 2}, Case{5, 0x82, 3},
                       Case{9, 0x83, 4}, Case{17, 0x84, 5}, Case{33, 0x85, 6}, Case{65, 0x86, 7},
                       Case{129, 0x87, 8}, Case{256, 0x87, 8}}) {
    RgbaImage f{20, 20, PixelBytes(20 * 20 * 4, 255)};
    for (size_t p = 0; p < 400; ++p) {
      // The 400 pixels are enough to show even 256 colours at least once.
      const int k = static_cast<int>(p) % c.colours;
      f.pixels[p * 4] = static_cast<uint8_t>(k);
      f.pixels[p * 4 + 1] = static_cast<uint8_t>(k >> 8);
    }
    const auto gif = encode(20, 20, {f});
    const size_t descriptor = 38 + 8;
    ASSERT_GT(gif.size(), descriptor + 10);
    EXPECT_EQ(gif[descriptor + 9], c.packed) << c.colours << " colours";
    // The table's length in bytes: 0x82 gives 3 << 3 = 24, which is 8 entries of 3 bytes.
    const size_t table = size_t{3} << ((c.packed & 7) + 1);
    EXPECT_EQ(gif[descriptor + 10 + table], c.code_size) << c.colours << " colours";
    // The padding entries are black.
    for (size_t i = std::min<size_t>(static_cast<size_t>(c.colours), 256) * 3; i < table; ++i) {
      ASSERT_EQ(gif[descriptor + 10 + i], 0) << c.colours << " colours, table byte " << i;
    }
  }
}

TEST(GifEncoder, CodeSizeFollowsTheLargestIndexUsedNotThePaletteSize) {
  // 257 colours go through NeuQuant, which gives 256 entries; pixels that all
  // map to low entries still need only the bits for those.
  RgbaImage f = gradient(64, 64);
  // Uses the same factor as encode(), so these are the indices the encoder is expected to write.
  auto q = quantize_frame(f, 10);
  ASSERT_EQ(q.palette.size(), 256u);
  const uint8_t top = *std::max_element(q.indices.begin(), q.indices.end());
  // Starts at GIF's lower limit of 2 and grows until the largest index fits: 100 gives 7, 200
  // gives 8.
  int bits = 2;
  while ((1 << bits) <= top) ++bits;
  const auto gif = encode(64, 64, {f});
  // 38 bytes before the frame, 8 of graphic control, 10 of descriptor and 256 * 3 = 768 of table
  // come before the code size.
  EXPECT_EQ(gif[38 + 8 + 10 + 768], bits);
}

TEST(GifEncoder, RefusesFramesOfAnotherSizeAndSidesTheFileCannotHold) {
  const RgbaImage f = image(2, 1, {{1, 1, 1, 255}, {2, 2, 2, 255}});
  EXPECT_FALSE(encode_gif(3, 1, std::vector<RgbaImage>{f}, 10).ok());
  // No frames are passed here, so the refusal cannot come from a frame of the wrong size. 65536 is
  // one more than a 16-bit side can hold.
  EXPECT_FALSE(encode_gif(0, 1, std::vector<RgbaImage>{}, 10).ok());
  EXPECT_FALSE(encode_gif(65536, 1, std::vector<RgbaImage>{}, 10).ok());
  EXPECT_TRUE(encode_gif(2, 1, std::vector<RgbaImage>{f}, 10).ok());
}

TEST(GifQuantize, ExactPaletteRules) {
  struct Case {
    const char* name;
    std::vector<std::array<uint8_t, 4>> pixels;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> indices;
    int transparent;  // -1 none
  };
  // In the third case (9,9,9,0) takes the colour of the later clear pixel, so both share entry
  // (4,4,4) and 9,9,9 drops out. In the fourth, opaque and clear 7,7,7 keep separate entries;
  // sharing one would make the opaque pixel vanish.
  const std::vector<Case> cases = {
      {"sorted by red, then green, then blue",
       {{5, 0, 0, 255}, {0, 9, 1, 255}, {0, 0, 7, 255}, {0, 9, 0, 255}},
       {{0, 0, 7}, {0, 9, 0}, {0, 9, 1}, {5, 0, 0}},
       {3, 2, 0, 1},
       -1},
      {"any alpha but 0 is opaque", {{1, 2, 3, 128}, {1, 2, 3, 255}, {1, 2, 3, 1}}, {{1, 2, 3}}, {0, 0, 0}, -1},
      {"the last clear pixel gives the transparent colour, all clear pixels share it",
       {{9, 9, 9, 0}, {50, 50, 50, 255}, {4, 4, 4, 0}},
       {{4, 4, 4}, {50, 50, 50}},
       {0, 1, 0},
       0},
      {"alpha orders equal colours, clear first",
       {{7, 7, 7, 255}, {7, 7, 7, 0}, {3, 3, 3, 255}},
       {{3, 3, 3}, {7, 7, 7}, {7, 7, 7}},
       {2, 1, 0},
       1},
      {"a wholly clear frame", {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0}}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    const auto q = quantize_frame(image(static_cast<uint32_t>(c.pixels.size()), 1, c.pixels), 10);
    EXPECT_EQ(q.palette, c.palette) << c.name;
    EXPECT_EQ(q.indices, c.indices) << c.name;
    EXPECT_EQ(q.transparent ? int{*q.transparent} : -1, c.transparent) << c.name;
  }
}

TEST(GifQuantize, TwoHundredFiftySixColoursStayExactAndOneMoreIsQuantised) {
  RgbaImage f{257, 1, PixelBytes(257 * 4, 255)};
  for (size_t i = 0; i < 257; ++i) {
    // Red runs down from 255, so the pixel order is the reverse of the sorted palette and pixel i
    // must get index 255 - i. Pixel 256 has red 255 again but green 1, which makes it the 257th
    // colour.
    f.pixels[i * 4] = static_cast<uint8_t>(255 - i % 256);
    f.pixels[i * 4 + 1] = static_cast<uint8_t>(i / 256);
    f.pixels[i * 4 + 2] = 40;
  }
  RgbaImage exact = f;
  exact.width = 256;
  exact.pixels.resize(256 * 4);
  const auto q = quantize_frame(exact, 10);
  ASSERT_EQ(q.palette.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(q.palette[i], (std::array<uint8_t, 3>{static_cast<uint8_t>(i), 0, 40}));
    EXPECT_EQ(q.indices[i], 255 - i);
  }
  const auto more = quantize_frame(f, 10);
  EXPECT_EQ(more.palette.size(), 256u);
  EXPECT_NE(more.palette, q.palette);
}

// Learning cut into slices of any size ends with the same colours, and a
// frame quantised in slices gives the same indices.
TEST(NeuQuant, LearningInSlicesLearnsTheSameColours) {
  const RgbaImage f = gradient(300, 200);  // 6000 samples at factor 10
  const NeuQuant whole(f.pixels, 10);
  for (const size_t slice : {size_t{1}, size_t{7}, size_t{8192}}) {
    NeuQuant net(NeuQuant::Stepwise{}, f.pixels, 10);
    int slices = 0;
    while (net.learn_some(slice)) ++slices;
    // The call that ends the loop is not counted, hence the - 1: slices of 7 must give at least
    // 857 - 1 = 856. For 8192 the bound is -1, so only the colours are tested there.
    EXPECT_GE(slices, static_cast<int>(6000 / slice) - 1) << slice;
    for (int i = 0; i < NeuQuant::kColours; ++i) ASSERT_EQ(net.colour(i), whole.colour(i)) << slice << " " << i;
  }
  FrameQuantizer stepwise(f.pixels, 10);
  int steps = 0;
  while (stepwise.step()) ++steps;
  // Shows that the work really is divided and not done in one long step.
  EXPECT_GT(steps, 3);
  const IndexedFrame a = std::move(stepwise).take();
  const IndexedFrame b = quantize_frame(f, 10);
  EXPECT_EQ(a.palette, b.palette);
  EXPECT_EQ(a.indices, b.indices);
}

TEST(NeuQuant, NearestIsTheClosestEntry) {
  const RgbaImage f = gradient(100, 80);
  const NeuQuant net(f.pixels, 10);
  std::mt19937 rng(11);
  for (int n = 0; n < 20000; ++n) {
    // Two thirds of the queries are opaque; the rest have a random alpha, so that channel's part
    // in the search is tested too.
    const std::array<uint8_t, 4> c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                      static_cast<uint8_t>(rng()), static_cast<uint8_t>(n % 3 ? 255 : rng())};
    const auto distance = [&](int i) {
      int d = 0;
      // The measure is the sum of absolute differences over all four channels, alpha included.
      for (size_t k = 0; k < 4; ++k) d += std::abs(int{net.colour(i)[k]} - int{c[k]});
      return d;
    };
    int best = INT_MAX;
    for (int i = 0; i < NeuQuant::kColours; ++i) best = std::min(best, distance(i));
    // Compares distances, not indices, because several entries may be equally close.
    ASSERT_EQ(distance(net.nearest(c[0], c[1], c[2], c[3])), best) << n;
  }
}

TEST(GifQuantize, ManyColoursComeBackCloseToTheSource) {
  const RgbaImage f = gradient(160, 120);
  const auto gif = decode_gif(encode(160, 120, {f}));
  ASSERT_TRUE(gif);
  const auto& d = gif->frames.at(0);
  double total = 0;
  int worst = 0;
  for (size_t p = 0; p < 160 * 120; ++p) {
    const auto got = d.pixel(p);
    for (size_t k = 0; k < 3; ++k) {
      const int e = std::abs(int{got[k]} - int{f.pixels[p * 4 + k]});
      total += e;
      worst = std::max(worst, e);
    }
    ASSERT_EQ(got[3], 255);
  }
  // The mean is taken over 160 * 120 * 3 channel values. The second bound catches a few badly
  // wrong pixels that the mean would hide.
  EXPECT_LT(total / (160 * 120 * 3), 10.0);
  EXPECT_LT(worst, 64);
}

TEST(GifQuantize, LearnsDistinctColourGroupsAndKeepsClearPixelsClear) {
  // Four far-apart colours with a little noise (over 256 colours in all), and
  // a clear corner: each group keeps its colour, the clear pixels stay clear.
  const std::array<std::array<int, 3>, 4> groups = {{{230, 20, 20}, {20, 200, 40}, {30, 40, 220}, {240, 240, 240}}};
  std::mt19937 rng(3);
  RgbaImage f{120, 80, PixelBytes(120 * 80 * 4)};
  for (uint32_t y = 0; y < 80; ++y) {
    for (uint32_t x = 0; x < 120; ++x) {
      uint8_t* p = &f.pixels[(size_t{y} * 120 + x) * 4];
      if (x < 10 && y < 10) continue;  // clear black
      // The groups lie in blocks of 30 x 40 pixels: (35, 50) gives (1 + 1) % 4 = 2, the blue
      // group.
      const auto& g = groups[(x / 30 + y / 40) % 4];
      // The noise runs from -4 to 4 and the base values from 20 to 240, so no sum leaves the range
      // of a byte.
      for (size_t k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(g[k] + static_cast<int>(rng() % 9) - 4);
      p[3] = 255;
    }
  }
  const auto gif = decode_gif(encode(120, 80, {f}));
  ASSERT_TRUE(gif);
  const auto& d = gif->frames.at(0);
  ASSERT_GE(d.transparent, 0);
  for (uint32_t y = 0; y < 80; ++y) {
    for (uint32_t x = 0; x < 120; ++x) {
      const size_t i = size_t{y} * 120 + x;
      const auto got = d.pixel(i);
      if (x < 10 && y < 10) {
        ASSERT_EQ(got[3], 0) << x << "," << y;
        continue;
      }
      ASSERT_EQ(got[3], 255) << x << "," << y;
      // Any two groups differ by at least 180 in some channel, so a pixel given another group's
      // colour, or a blend halfway between two, cannot pass a limit of 12.
      for (size_t k = 0; k < 3; ++k) ASSERT_LE(std::abs(int{got[k]} - int{f.pixels[i * 4 + k]}), 12) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace tavimor
