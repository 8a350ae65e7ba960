#pragma once
// Files compiled into the program: the seven page files (Brotli-compressed)
// and the framework's own resources (the bridge script, the icon).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavimor {

struct EmbeddedFile {
  std::string_view name;
  const unsigned char* data;
  size_t size;
};

// Generated: the page files as compressed bytes, in table order.
std::span<const EmbeddedFile> compressed_pages();
// Generated: uncompressed resources ("bridge.js", "icon.png").
std::span<const EmbeddedFile> framework_resources();

// Names of the page files ("index.html", "main.js", ...).
std::span<const std::string_view> page_names();
// The decompressed bytes of a page file; none when there is no such file or
// its bytes do not decompress.
std::optional<std::string> page_content(std::string_view name);
// The bytes of a resource; empty when there is none.
std::string_view framework_resource(std::string_view name);

}  // namespace tavimor
