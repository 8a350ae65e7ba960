#include "gif_reader.h"

#include <gif_lib.h>

#include <cstring>

namespace tavimor::testing {
namespace {

struct Source {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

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
  if (index == transparent) return {colours[index][0], colours[index][1], colours[index][2], 0};
  return {colours[index][0], colours[index][1], colours[index][2], 255};
}

std::optional<DecodedGif> decode_gif(std::span<const uint8_t> bytes, std::string* error) {
  Source src{bytes};
  int code = 0;
  GifFileType* gif = DGifOpen(&src, read_bytes, &code);
  if (!gif) {
    if (error) *error = GifErrorString(code);
    return std::nullopt;
  }
  if (DGifSlurp(gif) != GIF_OK) {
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
    for (int e = 0; e + 1 < img.ExtensionBlockCount; ++e) {
      const ExtensionBlock& app = img.ExtensionBlocks[e];
      const ExtensionBlock& sub = img.ExtensionBlocks[e + 1];
      if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
          std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount == 3 && sub.Bytes[0] == 1) {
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
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
      f.disposal = gcb.DisposalMode;
      f.delay = gcb.DelayTime;
      f.transparent = gcb.TransparentColor;
    }
    f.indices.assign(img.RasterBits, img.RasterBits + size_t(f.width) * size_t(f.height));
    out.frames.push_back(std::move(f));
  }
  DGifCloseFile(gif, &code);
  return out;
}

}  // namespace tavimor::testing
