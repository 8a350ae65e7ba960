/*
 * Settles on a folder by trying candidates in order and creating each with make_folder before
 * answering. Custom text is first trimmed at both ends by trim_white_space, which uses
 * sequence_length and decode to remove whole UTF-8 sequences, never single bytes of one. A custom
 * folder that can't be made ends the search with an error, while a failing pictures folder just
 * leads on to the data folder.
 */
#include "commands/snaps_folder.h"

#include <string_view>

#include "util/make_folder.h"

namespace tavimor {

namespace fs = std::filesystem;

namespace {

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of the UTF-8 sequence s[i, i + n), or none when it is not one.
std::optional<char32_t> decode(std::string_view s, size_t i, size_t n) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (n == 1) return b(0) < 0x80 ? std::optional<char32_t>(b(0)) : std::nullopt;
  const unsigned char lead_mask = n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07;
  const unsigned char lead_tag = n == 2 ? 0xC0 : n == 3 ? 0xE0 : 0xF0;
  // The lead byte's tag must match n. For E3 80 80, E3 & F0 is E0, the payload starts as 3, and
  // two shifts by six bits give 0x3000, a white space.
  if ((b(0) & ~lead_mask & 0xFF) != lead_tag) return std::nullopt;
  char32_t c = b(0) & lead_mask;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b(k) & 0x3F);
  }
  return c;
}

// Zero means a continuation byte or a byte from 0xF8 up, neither of which can start a sequence;
// trimming stops there and keeps the text.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::string_view trim_white_space(std::string_view s) {
  for (;;) {
    if (s.empty()) return s;
    const size_t n = sequence_length(static_cast<unsigned char>(s.front()));
    if (n == 0 || n > s.size()) break;
    const auto c = decode(s, 0, n);
    if (!c || !is_white_space(*c)) break;
    s.remove_prefix(n);
  }
  for (;;) {
    if (s.empty()) return s;
    // Steps back over at most three continuation bytes to the lead. In "a" followed by E3 80 80,
    // start goes from 3 to 1, so n is 3.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const size_t n = s.size() - start;
    if (sequence_length(static_cast<unsigned char>(s[start])) != n) break;
    const auto c = decode(s, start, n);
    if (!c || !is_white_space(*c)) break;
    s.remove_suffix(n);
  }
  return s;
}

}  // namespace

Result<fs::path> resolve_save_folder(KnownFolders& folders, const std::optional<std::string>& custom) {
  if (custom) {
    const auto trimmed = trim_white_space(*custom);
    if (!trimmed.empty()) {
      fs::path dir{std::string(trimmed)};
      if (auto made = make_folder(dir); !made) return err("save folder not writable: " + made.error());
      return dir;
    }
  }
  if (const auto pictures = folders.pictures()) {
    auto dir = *pictures / "Tavimor";
    if (make_folder(dir)) return dir;
  }
  const auto data_home = folders.data_home();
  if (!data_home) return err("no data dir");
  auto dir = *data_home / "Tavimor" / "snaps";
  if (auto made = make_folder(dir); !made) return err(made.error());
  return dir;
}

}  // namespace tavimor
