/*
 * Turns request paths into names of embedded pages or of snap files on disk, and file names into
 * media types. percent_decode is the shared base: the NUL test, the page lookup and the snap
 * lookup each decode the path themselves, so callers pass it still encoded. serve_request runs the
 * NUL test first, then tries the snap prefix, and falls back to a page name. Nothing here touches
 * the disk or keeps state.
 */
#include "framework/page_paths.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavimor {

namespace {

// Returns -1 for a character that is no hex digit, which percent_decode takes as the sign to leave
// the "%" alone.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: in "%4" the test 0 + 2 < 2 fails and the "%" is copied
    // as an ordinary character.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits, and the loop's own step skips the "%". Decoding is a single pass,
        // so "%2541" gives "%41" and not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Taken as unsigned so that a byte above 127 gives a table index from 0 to 15 below; a
    // negative char would not.
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '_' || b == '.' || b == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High half first: a space is 0x20, so 2 and 0 give "%20". A "/" is encoded too, as "%2F".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

bool request_has_nul(std::string_view request_path) {
  return percent_decode(request_path).find('\0') != std::string::npos;
}

std::string resolve_page(std::string_view request_path, std::span<const std::string_view> files) {
  std::string_view raw = request_path;
  // One slash is removed at most, and before decoding, so an encoded slash at the end stays part
  // of the name.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string name = percent_decode(raw);
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";
  const auto has = [&](const std::string& candidate) {
    return std::find(files.begin(), files.end(), candidate) != files.end();
  };
  // The order decides which file wins: "/docs/" becomes "docs" and tries "docs", "docs.html" and
  // then "docs/index.html".
  for (std::string candidate : {name, name + ".html", name + "/index.html"}) {
    if (has(candidate)) return candidate;
  }
  // Returned without looking in the list, so the caller still has to handle a name that has no
  // content.
  return "index.html";
}

std::optional<std::string> snap_request_path(std::string_view request_path) {
  if (!request_path.starts_with(kSnapPrefix)) return std::nullopt;
  // The prefix's own final slash is cut off with it, so the absolute path brings its own:
  // "/snap/%2Ftmp%2Fa.png" gives "/tmp/a.png", while "/snap/tmp/a.png" gives "tmp/a.png" and is
  // turned down below.
  std::string path = percent_decode(request_path.substr(kSnapPrefix.size()));
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
  }};
  const size_t slash = file_name.find_last_of('/');
  // Looks at the last path part alone, so the dot in "site.d/readme" is not taken for the start of
  // an extension.
  const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string_view::npos) {
    std::string ext;
    for (const char c : base.substr(dot + 1)) ext.push_back(lower(c));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace tavimor
