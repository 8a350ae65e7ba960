#pragma once
// Events to the pages, each sent only while the window that gates it exists.
#include <string>
#include <string_view>

#include "framework/app_handle.h"

namespace tavimor {

inline constexpr std::string_view kEventFrozen = "tavimor:frozen";
inline constexpr std::string_view kEventStart = "tavimor:start";
inline constexpr std::string_view kEventGifStart = "tavimor:gif-start";
inline constexpr std::string_view kEventGifLive = "tavimor:gif-live";
inline constexpr std::string_view kEventNewSnap = "tavimor:new-snap";
inline constexpr std::string_view kEventEdit = "tavimor:edit";
inline constexpr std::string_view kEventEdited = "tavimor:edited";

// Sends `event` when the window `gate` exists; a missing window is no failure.
// A refused send comes back as the framework's error text.
Status emit_if_window(AppHandle& app, std::string_view gate, std::string_view event, std::string payload_json);

}  // namespace tavimor
