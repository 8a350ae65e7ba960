#pragma once
// The single entry for the pages' command calls.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_bodies.h"

namespace tavimor {

// The arguments of one call: a JSON value, or raw bytes that carry none.
struct CommandArgs {
  nlohmann::json value;
  bool bytes_payload = false;
};

struct CommandReply {
  bool ok = false;
  std::string text;  // ok: the JSON text of the value; otherwise the error text
};

// The reply for one of the 16 command names; none for any other name (the
// framework then answers with not_found_text).
std::optional<CommandReply> dispatch_command(const CommandBodies& bodies, AppHandle& app, std::string_view name,
                                             const CommandArgs& args);

std::string not_found_text(std::string_view name);

}  // namespace tavimor
