// The command argument reader: any JSON value as the arguments, each key read
// as each kind; a refusal always names the key and the command.
#include <nlohmann/json.hpp>

#include "commands/args.h"
#include "framework/bridge_protocol.h"
#include "fuzz_check.h"

namespace {

template <class R>
void check(const R& r, std::string_view key) {
  if (r) return;
  FUZZ_CHECK(r.error().starts_with("invalid args `" + std::string(key) + "` for command `fuzz`: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = fuzz_text(data, size);
  // The bridge refuses deeper text before it reaches the reader.
  if (tavimor::json_nesting_depth(in, tavimor::kMaxBridgeJsonDepth) > tavimor::kMaxBridgeJsonDepth) return 0;
  tavimor::CommandArgs args;
  args.value = nlohmann::json::parse(in, nullptr, false);
  if (args.value.is_discarded()) return 0;
  args.bytes_payload = size % 7 == 0;
  const tavimor::ArgReader a("fuzz", args);
  for (const char* key : {"x", "w", "limit", "path", "dataUrl", "enable", ""}) {
    check(a.i32(key), key);
    check(a.u32(key), key);
    check(a.opt_i64(key), key);
    check(a.text(key), key);
    check(a.opt_text(key), key);
    check(a.boolean(key), key);
  }
  return 0;
}
