#include "framework/bridge_protocol.h"

namespace tavimor {

Result<BridgeCall> parse_bridge_call(std::string_view text) {
  nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return err("malformed bridge message");
  const auto op = body.find("op");
  if (op == body.end() || !op->is_string()) return err("malformed bridge message");
  BridgeCall call;
  call.op = op->get<std::string>();
  call.body = std::move(body);
  return call;
}

Result<std::string> call_text(const BridgeCall& call, std::string_view key) {
  const auto it = call.body.find(key);
  if (it == call.body.end() || !it->is_string()) return err("missing text `" + std::string(key) + "`");
  return it->get<std::string>();
}

bool option_flag(const nlohmann::json& options, std::string_view key) {
  if (!options.is_object()) return false;
  const auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

std::string option_text(const nlohmann::json& options, std::string_view key) {
  if (!options.is_object()) return {};
  const auto it = options.find(key);
  return (it != options.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

namespace {

std::string marked(char mark, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  out.push_back(mark);
  out.append(text);
  return out;
}

// Appends `text` as a double-quoted JavaScript string literal. Long runs that
// need no escape are copied whole: an event can carry megabytes.
void append_js_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool separator = c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
    if (c >= 0x20 && c != '"' && c != '\\' && !separator) continue;
    out.append(text.substr(run, i - run));
    if (separator) {
      // U+2028 and U+2029 ended a literal in older engines.
      out.append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      i += 2;
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else {
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    run = i + 1;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

}  // namespace

std::string bridge_value(std::string_view json_text) { return marked('1', json_text); }
std::string bridge_error(std::string_view text) { return marked('0', text); }

std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  std::string script;
  script.reserve(payload_json.size() + event.size() + 64);
  script.append("window.__TAVIMOR__.__deliver(");
  append_js_string(script, event);
  script.push_back(',');
  append_js_string(script, payload_json);
  script.append(");");
  return script;
}

}  // namespace tavimor
