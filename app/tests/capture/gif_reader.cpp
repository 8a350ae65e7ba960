/*
 * Takes GIF bytes apart in two separate ways, so that tests can check a file from both sides. One
 * path feeds the bytes to giflib from memory and copies screen, colour tables, frames and control
 * data into plain structs that outlive the library's handle. The other walks the blocks by hand to
 * collect the frames' compressed data, which the LZW decoder then turns into indices under
 * stricter rules. Neither path keeps state between calls.
 */
#include "gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tavimor::testing {
namespace {

struct Source {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

// Tells giflib that the data has ended by a short count, 0 once all is read. pos never passes the
// size, so the subtraction cannot wrap.
int read_bytes(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<Source*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(n), src->bytes.size() - src->pos);
  std::memcpy(out, src->bytes.data() + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

std::vector<std::array<uint8_t, 3>> colours_of(const ColorMapObject* map) {
  std::vector<std::array<uint8_t, 3>> out;
  if (!map) return out;
  for (int i = 0; i < map->ColorCount; ++i) out.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return out;
}

}  // namespace

std::array<uint8_t, 4> DecodedFrame::pixel(size_t i) const {
  const uint8_t index = indices[i];
  // A frame without transparency has -1 here, which no uint8_t index can equal. The index must lie
  // within the frame's own table; the global one is not consulted.
  if (index == transparent) return {colours[index][0], colours[index][1], colours[index][2], 0};
  return {colours[index][0], colours[index][1], colours[index][2], 255};
}

std::optional<DecodedGif> decode_gif(std::span<const uint8_t> bytes, std::string* error) {
  // giflib keeps a pointer to src, so src must live until the handle is closed.
  Source src{bytes};
  int code = 0;
  GifFileType* gif = DGifOpen(&src, read_bytes, &code);
  if (!gif) {
    if (error) *error = GifErrorString(code);
    return std::nullopt;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The error code lives in the handle, so it is read before the close frees it.
    if (error) *error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return std::nullopt;
  }
  DecodedGif out;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.global_colours = colours_of(gif->SColorMap);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    // The application block names the extension and the block after it holds the data, hence the
    // look at pairs.
    for (int e = 0; e + 1 < img.ExtensionBlockCount; ++e) {
      const ExtensionBlock& app = img.ExtensionBlocks[e];
      const ExtensionBlock& sub = img.ExtensionBlocks[e + 1];
      if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
          std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount == 3 && sub.Bytes[0] == 1) {
        // Little-endian: bytes 0x2C 0x01 give 44 + 256 = 300.
        out.loop_count = sub.Bytes[1] | (sub.Bytes[2] << 8);
      }
    }
    DecodedFrame f;
    f.left = img.ImageDesc.Left;
    f.top = img.ImageDesc.Top;
    f.width = img.ImageDesc.Width;
    f.height = img.ImageDesc.Height;
    f.interlaced = img.ImageDesc.Interlace;
    f.colours = colours_of(img.ImageDesc.ColorMap);
    GraphicsControlBlock gcb;
    // Without a graphics control block this call fails and the three fields keep their -1.
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
      f.disposal = gcb.DisposalMode;
      f.delay = gcb.DelayTime;
      f.transparent = gcb.TransparentColor;
    }
    // RasterBits holds one byte per pixel and belongs to the handle, so it is copied before the
    // close.
    f.indices.assign(img.RasterBits, img.RasterBits + size_t(f.width) * size_t(f.height));
    out.frames.push_back(std::move(f));
  }
  DGifCloseFile(gif, &code);
  return out;
}

std::vector<RawImageData> raw_image_data(std::span<const uint8_t> gif) {
  std::vector<RawImageData> out;
  if (gif.size() < 13) return out;
  size_t pos = 13;
  // The low three bits give the table size: 7 means 256 colours, 3 << 8 = 768 bytes.
  if (gif[10] & 0x80) pos += size_t{3} << ((gif[10] & 7) + 1);
  const auto skip_sub_blocks = [&](std::vector<uint8_t>* keep) {
    while (pos < gif.size() && gif[pos] != 0) {
      const size_t n = gif[pos];
      // The end is clamped for a sub-block cut off by the end of the data; pos may then pass the
      // end, which the loops test for.
      if (keep) keep->insert(keep->end(), gif.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                             gif.begin() + static_cast<std::ptrdiff_t>(std::min(gif.size(), pos + 1 + n)));
      pos += n + 1;
    }
    ++pos;
  };
  while (pos < gif.size() && gif[pos] != 0x3B) {
    if (gif[pos] == 0x21) {
      // Skips the introducer and the label; the rest of any extension is sub-blocks.
      pos += 2;
      skip_sub_blocks(nullptr);
    } else if (gif[pos] == 0x2C && pos + 10 <= gif.size()) {
      const uint8_t packed = gif[pos + 9];
      pos += 10;
      if (packed & 0x80) pos += size_t{3} << ((packed & 7) + 1);
      RawImageData d;
      d.min_code_size = pos < gif.size() ? gif[pos] : 0;
      ++pos;
      skip_sub_blocks(&d.stream);
      out.push_back(std::move(d));
    } else {
      break;
    }
  }
  return out;
}

std::optional<std::vector<uint8_t>> strict_lzw_decode(const RawImageData& data, size_t pixels, std::string* error) {
  const auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const int m = data.min_code_size;
  if (m < 2 || m > 8) return fail("bad minimum code size " + std::to_string(m));
  const uint32_t clear = 1u << m, end = clear + 1;
  size_t bit = 0;
  const size_t total_bits = data.stream.size() * 8;
  const auto read = [&](int width, uint32_t& code) {
    // Bits come lowest first. With m = 2 the bytes 0x44 0x01 read as 4 (clear), 0 (a pixel) and 5
    // (end), leaving seven zero bits of padding.
    if (bit + static_cast<size_t>(width) > total_bits) return false;
    code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((data.stream[bit / 8] >> (bit % 8)) & 1u) << i;
    return true;
  };
  // Entries as (prefix, last byte); a string is rebuilt by walking prefixes.
  std::vector<std::pair<int32_t, uint8_t>> table;
  std::vector<uint8_t> out, scratch;
  const auto reset = [&] {
    // The clear and end codes take up slots too, so with m = 2 the first string added is code 6.
    table.assign(end + 1, {-1, 0});
    for (uint32_t i = 0; i < clear; ++i) table[i] = {-1, static_cast<uint8_t>(i)};
  };
  const auto emit = [&](uint32_t code) {
    scratch.clear();
    // A prefix is always an older entry, so the walk ends at a root, whose prefix is -1.
    for (int32_t c = static_cast<int32_t>(code); c >= 0; c = table[static_cast<size_t>(c)].first) {
      scratch.push_back(table[static_cast<size_t>(c)].second);
    }
    out.insert(out.end(), scratch.rbegin(), scratch.rend());
    return scratch.back();  // the string's first byte
  };
  int width = m + 1;
  uint32_t code = 0;
  if (!read(width, code) || code != clear) return fail("the stream does not start with a clear code");
  reset();
  int32_t prev = -1;
  for (;;) {
    if (!read(width, code)) return fail("the stream ends without an end code");
    if (code == end) break;
    if (code == clear) {
      reset();
      width = m + 1;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      if (code >= clear) return fail("the first code after a clear is no pixel");
      emit(code);
    } else if (code < table.size()) {
      const uint8_t first = emit(code);
      if (table.size() < 4096) table.push_back({prev, first});
    } else if (code == table.size()) {
      const size_t before = out.size();
      emit(static_cast<uint32_t>(prev));
      out.push_back(out[before]);
      if (table.size() < 4096) table.push_back({prev, out[before]});
    } else {
      return fail("code " + std::to_string(code) + " beyond the table of " + std::to_string(table.size()));
    }
    prev = static_cast<int32_t>(code);
    // With m = 2 codes grow from 3 to 4 bits once the table holds 8 entries. At 4096 entries both
    // table and width stay as they are until a clear code.
    if (table.size() == (size_t{1} << width) && width < 12) ++width;
  }
  if (out.size() != pixels) return fail(std::to_string(out.size()) + " indices for " + std::to_string(pixels) + " pixels");
  if (total_bits - bit >= 8) return fail("data after the end code");
  for (; bit < total_bits; ++bit) {
    if ((data.stream[bit / 8] >> (bit % 8)) & 1u) return fail("padding bits after the end code are not zero");
  }
  return out;
}

}  // namespace tavimor::testing
