#pragma once
// The messages between the page bridge script and the back end. A page posts
// the JSON text of an object {"op": ..., ...}; the back end answers with a
// text: "1" and the JSON text of the value, or "0" and the error text.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace tavimor {

struct BridgeCall {
  std::string op;
  nlohmann::json body;  // the whole message object
};

Result<BridgeCall> parse_bridge_call(std::string_view text);

// A text member of the call; refused with "missing text `key`" when absent.
Result<std::string> call_text(const BridgeCall& call, std::string_view key);
// A boolean member of an options object, false when absent or not a boolean.
bool option_flag(const nlohmann::json& options, std::string_view key);
// A text member of an options object, empty when absent or not a text.
std::string option_text(const nlohmann::json& options, std::string_view key);

std::string bridge_value(std::string_view json_text);
std::string bridge_error(std::string_view text);

// The script that hands an event to a page's bridge: the event name and the
// payload's JSON text, each as a JavaScript string literal, so no text that
// an event carries can ever be read as code. `text` must be valid UTF-8.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace tavimor
