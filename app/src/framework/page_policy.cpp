/*
 * Decides by plain text tests which addresses belong to the program, which may go to the desktop's
 * default handler, and which secret names pages may use. The address rules share one prefix test
 * that ignores ASCII case, and the link rule adds the mouse button and modifier keys before it
 * asks the opener's rule. No state is kept.
 */
#include "framework/page_policy.h"

#include <array>
#include <cctype>

namespace tavimor {

namespace {

// Folds the text but not the prefix, so a prefix passed in has to be lower case already or it can
// never match.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_own_origin(std::string_view uri) {
  if (!starts_with_nocase(uri, "tavimor://localhost")) return false;
  const std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool opener_url_allowed(std::string_view uri) {
  static constexpr std::array<std::string_view, 4> kPrefixes{"http://", "https://", "mailto:", "tel:"};
  for (const auto prefix : kPrefixes) {
    if (starts_with_nocase(uri, prefix)) return true;
  }
  return false;
}

bool link_opens_externally(const LinkClick& click, std::string_view uri) {
  if (click.button != 1 || click.alt || click.super) return false;
  // A plain left click on an ordinary link stops here and is left to the page.
  if (!click.new_window && !click.control && !click.shift) return false;
  return opener_url_allowed(uri);
}

bool secret_name_allowed(std::string_view name) {
  return name == "tavimor.uploadToken" || name == "tavimor.deviceToken";
}

}  // namespace tavimor
