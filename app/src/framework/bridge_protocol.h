#pragma once
// The messages between the page bridge script and the back end. A page posts
// the JSON text of an object {"op": ..., ...}; the back end answers with a
// text: "1" and the JSON text of the value, or "0" and the error text.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace tavimor {

// Bounds checked before a message is parsed. The largest message the pages
// send is `save_edited` with a 12 MiB image as a base64 data URL (about
// 16.8 MB); no page message nests deeper than a few levels.
inline constexpr size_t kMaxBridgeMessageBytes = 20 * 1024 * 1024;
inline constexpr int kMaxBridgeJsonDepth = 64;

// Texts shown in a message box are cut to this many characters and lines,
// titles to this many characters; the cut ends with "…".
inline constexpr size_t kMaxDialogTextChars = 2000;
inline constexpr size_t kMaxDialogTextLines = 40;
inline constexpr size_t kMaxDialogTitleChars = 200;

struct BridgeCall {
  std::string op;
  nlohmann::json body;  // the whole message object
};

// Refuses a message above the size bound, one nested deeper than the depth
// bound and anything but an object with a text `op`, each as "malformed
// bridge message" with what was wrong.
Result<BridgeCall> parse_bridge_call(std::string_view text);

// How deeply arrays and objects nest in a JSON text (brackets inside strings
// do not count); scanning stops once `limit` is passed, answering limit + 1.
int json_nesting_depth(std::string_view text, int limit);

// A text member of the call; refused with "missing text `key`" when absent.
Result<std::string> call_text(const BridgeCall& call, std::string_view key);
// A boolean member of an options object, false when absent or not a boolean.
bool option_flag(const nlohmann::json& options, std::string_view key);
// A text member of an options object, empty when absent or not a text.
std::string option_text(const nlohmann::json& options, std::string_view key);

std::string bridge_value(std::string_view json_text);
// The error reply: never empty (an empty text becomes "`op` failed") and
// always valid UTF-8.
std::string bridge_error(std::string_view op, std::string_view text);

// A text as a message box shows it: valid UTF-8, at most `max_chars`
// characters and `max_lines` lines, a cut marked with "…".
std::string dialog_text(std::string_view text, size_t max_chars, size_t max_lines);

// The script that hands an event to a page's bridge: the event name and the
// payload's JSON text, each as a JavaScript string literal, so no text that
// an event carries can ever be read as code. `text` must be valid UTF-8.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace tavimor
