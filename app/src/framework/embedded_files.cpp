/*
 * Looks up embedded files by exact name, scanning the generated tables in order. A page is
 * decompressed afresh on each request and handed over as an owned string. A framework resource
 * comes back as a view of the table's own bytes, without a copy.
 */
#include "framework/embedded_files.h"

#include <array>
#include <vector>

#include <brotli/decode.h>

namespace tavimor {

namespace {

std::vector<std::string_view> collect_names() {
  std::vector<std::string_view> names;
  for (const auto& f : compressed_pages()) names.push_back(f.name);
  return names;
}

}  // namespace

std::span<const std::string_view> page_names() {
  // Built on the first call and kept until the program ends, so the returned span stays valid.
  static const std::vector<std::string_view> names = collect_names();
  return names;
}

std::optional<std::string> page_content(std::string_view name) {
  for (const auto& f : compressed_pages()) {
    if (f.name != name) continue;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    std::array<uint8_t, 65536> chunk{};
    size_t in_left = f.size;
    const uint8_t* in = f.data;
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The whole input is offered at once, so a truncated file ends the loop by asking for more
    // input and is refused below. Each pass reuses the chunk and appends just the part filled.
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      size_t out_left = chunk.size();
      uint8_t* next = chunk.data();
      r = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next, nullptr);
      out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - out_left);
    }
    BrotliDecoderDestroyInstance(state);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::string_view framework_resource(std::string_view name) {
  for (const auto& f : framework_resources()) {
    if (f.name == name) return {reinterpret_cast<const char*>(f.data), f.size};
  }
  return {};
}

}  // namespace tavimor
