#pragma once
// Compact JSON text for the records sent to the pages: no white space, keys in
// record order, strings with the minimal escapes and raw UTF-8. Bytes that are
// not valid UTF-8 are written as U+FFFD, so the text is always valid JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimor {

void json_append_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);

// Builds one JSON object pair by pair, in the order the pairs are added.
class JsonObjectWriter {
 public:
  JsonObjectWriter& text(std::string_view key, std::string_view value);
  JsonObjectWriter& opt_text(std::string_view key, const std::optional<std::string>& value);
  JsonObjectWriter& uint(std::string_view key, uint64_t value);
  JsonObjectWriter& boolean(std::string_view key, bool value);
  std::string finish();

 private:
  void key(std::string_view k);
  std::string out_ = "{";
};

}  // namespace tavimor
