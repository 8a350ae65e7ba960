#pragma once
// Reads one command argument by key and kind. A refusal is the full page text:
// "invalid args `key` for command `name`: detail".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "util/result.h"

namespace tavimor {

class ArgReader {
 public:
  ArgReader(std::string_view command, const CommandArgs& args) : command_(command), args_(args) {}

  Result<int32_t> i32(std::string_view key) const;
  Result<uint32_t> u32(std::string_view key) const;
  Result<std::optional<int64_t>> opt_i64(std::string_view key) const;
  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> opt_text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;

 private:
  // The value under `key`, or null when absent or when the arguments are no object.
  const nlohmann::json* find(std::string_view key) const;
  Error refuse(std::string_view key, std::string_view detail) const;
  Error missing(std::string_view key) const;
  template <class Int>
  Result<Int> integer(std::string_view key, const nlohmann::json& v, std::string_view kind) const;

  std::string_view command_;
  const CommandArgs& args_;
};

}  // namespace tavimor
