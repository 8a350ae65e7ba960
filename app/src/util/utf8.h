#pragma once
// Paths as text: bytes that are not valid UTF-8 become U+FFFD.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavimor {

bool utf8_valid(std::string_view bytes);
std::string utf8_repair(std::string_view bytes);
inline std::string path_text(const std::filesystem::path& p) { return utf8_repair(p.native()); }

}  // namespace tavimor
