#pragma once
// Rules the web views apply to the pages: the program's origin, the opener's
// schemes, the link-click rule and the names of the pages' secrets.
#include <string_view>

namespace tavimor {

inline constexpr std::string_view kPageScheme = "tavimor";
inline constexpr std::string_view kPageOrigin = "tavimor://localhost";

// True for an address on the program's own origin.
bool is_own_origin(std::string_view uri);

// True for an address beginning "http://", "https://", "mailto:" or "tel:"
// (scheme in any case).
bool opener_url_allowed(std::string_view uri);

// A link activation as the web view reports it.
struct LinkClick {
  unsigned button = 0;  // 1 = left
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;       // the Windows/Super key
  bool new_window = false;  // the link's target is "_blank"
};

// A left click, without Alt or Super, on a link with target "_blank" or with
// Ctrl or Shift held, on an address the opener may open: the page does not
// navigate and the address goes to the default handler.
bool link_opens_externally(const LinkClick& click, std::string_view uri);

// The two names under which the pages keep secrets.
bool secret_name_allowed(std::string_view name);

}  // namespace tavimor
