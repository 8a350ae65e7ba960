// The JSON text writer: whatever bytes it is given, it writes JSON that a
// strict parser reads back as the UTF-8-repaired text.
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "util/json_text.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz_text(data, size);
  const auto parsed = nlohmann::json::parse(tavimor::json_string(in), nullptr, false);
  FUZZ_CHECK(parsed.is_string());
  FUZZ_CHECK(parsed.get<std::string>() == tavimor::utf8_repair(in));

  // An object of the same bytes as key and values.
  const size_t half = in.size() / 2;
  const std::string object = tavimor::JsonObjectWriter{}
                                 .text(in.substr(0, half), in.substr(half))
                                 .opt_text("o", std::string(in))
                                 .uint("n", size)
                                 .boolean("b", size % 2 == 0)
                                 .finish();
  const auto obj = nlohmann::json::parse(object, nullptr, false);
  FUZZ_CHECK(obj.is_object());
  FUZZ_CHECK(obj["o"].get<std::string>() == tavimor::utf8_repair(in));
  return 0;
}
