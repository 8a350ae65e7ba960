#pragma once
// The labels of the program's three windows: the window table names its windows
// with them, and commands and handlers find a window by them.
#include <string_view>

namespace tavimor {

inline constexpr std::string_view kWindowMain = "main";
inline constexpr std::string_view kWindowOverlay = "overlay";
inline constexpr std::string_view kWindowEditor = "editor";

}  // namespace tavimor
