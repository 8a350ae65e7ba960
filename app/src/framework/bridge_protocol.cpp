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

std::string bridge_value(std::string_view json_text) { return "1" + std::string(json_text); }
std::string bridge_error(std::string_view text) { return "0" + std::string(text); }

}  // namespace tavimor
