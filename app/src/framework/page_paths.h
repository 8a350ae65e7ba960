#pragma once
// How a request on the program's own origin maps to an embedded page file or
// to a snap file, and the content type of what is served.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavimor {

// The address prefix under which reported snap files are served.
inline constexpr std::string_view kSnapPrefix = "/snap/";

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);
// Encodes every byte outside the unreserved set (A-Z a-z 0-9 - _ . ~).
std::string percent_encode(std::string_view text);

// True when the request path holds a NUL byte, raw or percent-encoded: such
// an address is refused, never served.
bool request_has_nul(std::string_view request_path);

// The embedded file that answers a request path: trailing "/" removed,
// percent-decoded, leading "/" dropped, "" meaning "index.html"; then the
// name itself, name + ".html", name + "/index.html", else "index.html".
std::string resolve_page(std::string_view request_path, std::span<const std::string_view> files);

// The absolute file path a "/snap/<percent-encoded path>" request names;
// none for any other request path and for a path with a NUL byte.
std::optional<std::string> snap_request_path(std::string_view request_path);

// Media type by the file name's extension (case-insensitive); text types
// carry "; charset=utf-8".
std::string content_type_for(std::string_view file_name);

}  // namespace tavimor
